// Resource identifiers of the program's icon and button pictures, shared by app/Backup.rc and
// the window. Each picture comes drawn for several DPIs: base + index in kPictureDpis.
#pragma once

#define IDI_MAINICON 1

#define IDB_BITBTN1 200      /* 2 x 18 x 18: the OK check mark, normal and disabled */
#define IDB_SPEEDBUTTON1 210 /* 24 x 24: two overlapping window frames */
#define IDB_SPEEDBUTTON2 220 /* 24 x 24: three stacked diskettes */

/* The DPIs the pictures are drawn for, in order of the index added to a base. */
#define PICTURE_DPI_0 96
#define PICTURE_DPI_1 120
#define PICTURE_DPI_2 144
#define PICTURE_DPI_3 192
#define PICTURE_DPI_COUNT 4
