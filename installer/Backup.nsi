; Backup's Windows installer: Backup.exe into Program Files, a Start-menu shortcut for all users,
; the settings folder C:\Clientes, and an uninstaller listed among the installed programs.
; Built by installer/CMakeLists.txt (target setup) and scripts/release.sh:
;   makensis -DDEFINES=<build>/installer/defines.nsh -DOUTFILE=<setup.exe> installer/Backup.nsi
; defines.nsh, written by CMake, gives VERSION (1.0), VERSION_QUAD (1.0.0.0), BACKUP_EXE (the built
; program) and, when the build generates one, ICON.

!ifndef DEFINES | OUTFILE
  !error "Pass -DDEFINES=<build>/installer/defines.nsh and -DOUTFILE=<setup.exe>"
!endif
!include "${DEFINES}"

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
XPStyle off

!define PRODUCT "Backup"
!define PUBLISHER "Backup"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Backup"
; The program reads and writes its settings here and never creates the folder itself.
!define SETTINGS_DIR "C:\Clientes"

!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"
!ifdef ICON
  Icon "${ICON}"
  UninstallIcon "${ICON}"
!endif

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Backup"
  SetOutPath "$INSTDIR"
  File "/oname=Backup.exe" "${BACKUP_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${SETTINGS_DIR}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Backup.exe" "" "$INSTDIR\Backup.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Backup.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\Backup.exe"
  ; Started from $INSTDIR, the uninstaller runs from a copy in the temp folder while the original
  ; ends: its file gets a few seconds to be free.
  ${For} $0 1 50
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The user's settings (BackupConfig.ini) stay; the folder goes only when nothing is left in it.
  RMDir "${SETTINGS_DIR}"
SectionEnd
