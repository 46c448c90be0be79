; Backup's Windows installer, in Brazilian Portuguese: Backup.exe into Program Files, a Start-menu
; shortcut for all users, the settings folder C:\Clientes, an uninstaller listed among the
; installed programs and, for a computer that has no archiver, Backup's own ZIP archiver under
; Program Files, registered where the program finds one.
; Built by installer/CMakeLists.txt (target backup_setup), which scripts/release.sh runs:
;   makensis -DDEFINES=<build>/installer/defines.nsh -DOUTFILE=<setup.exe> installer/Backup.nsi
; defines.nsh, written by CMake, gives VERSION (1.0), VERSION_QUAD (1.0.0.0), BACKUP_EXE,
; ARCHIVER_EXE and RUN_AS_USER_EXE (the built programs), LICENSES_TXT and, when the build draws
; one, ICON.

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
; Where the program looks for its archiver: it takes the presence of the marker folder for the sign
; that one is installed, and starts WinRar.exe by that bare name, which the shell finds through the
; App Paths key. An archiver already there (a WinRar.exe in the marker folder, or the key) is
; another program's, never replaced or changed.
!define MARKER_PARENT "C:\Arquivos de programas"
!define MARKER_DIR "${MARKER_PARENT}\WinRAR"
!define MARKER_FILE "${MARKER_DIR}\WinRar.exe"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\WinRar.exe"
; Our archiver, which every backup starts with the rights of whoever makes it, lives where only
; administrators can change it. The marker folder is no such place: where Windows has no folder of
; that name it is made under C:\, whose permissions let every user change what is made in it; so it
; holds nothing that runs, and the key has no Path value to put a folder on the program's search
; path (the archiver needs no library of its own). Releases before this one put the archiver in the
; marker folder; an upgrade moves it here.
!define ARCHIVER_PARENT "$PROGRAMFILES64\${PRODUCT}"
!define ARCHIVER_DIR "${ARCHIVER_PARENT}\Compactador"
!define ARCHIVER_FILE "${ARCHIVER_DIR}\WinRar.exe"
; What the uninstaller needs to know of the archiver it may remove, kept in the uninstall entry:
; the SHA-256 of the file as installed, and which folders the installer created (bits; the first
; two as earlier releases recorded them).
!define ARCHIVER_HASH_VALUE "ArchiverSHA256"
!define ARCHIVER_FOLDERS_VALUE "ArchiverFolders"
!define CREATED_MARKER_DIR 1
!define CREATED_MARKER_PARENT 2
!define CREATED_ARCHIVER_DIR 4
!define CREATED_ARCHIVER_PARENT 8

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "MUI2.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

; "none": no archiver where the program looks; "ours": the one an earlier install of this program
; put in its place, unchanged; "earlier": the same, left in the marker folder by a release before
; this one; "other": anything else, which is never replaced or changed.
Var ArchiverState
Var ArchiverDescription
!define ARCHIVER_SPACE_LINE "Backups antigos são apagados só quando falta espaço, mantendo \
  sempre os 3 mais novos."

; ---- pages ------------------------------------------------------------------------------------

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_WELCOMEPAGE_TITLE "Instalação do Backup ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "O Backup faz uma cópia de segurança compactada de uma pasta em \
  outra, quando você pede ou sempre que o programa é aberto.$\r$\n$\r$\nEste assistente instala o \
  Backup neste computador e cria a pasta C:\Clientes, onde o programa guarda as suas \
  configurações. Se o computador ainda não tiver um compactador de arquivos, o assistente pode \
  instalar também o compactador ZIP que acompanha o Backup.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Backup instalado"
!define MUI_FINISHPAGE_TEXT "O Backup ${VERSION} foi instalado neste computador. Você o encontra \
  no menu Iniciar.$\r$\n$\r$\nClique em Concluir para fechar este assistente."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o Backup agora"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenBackupAsUser
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "O Backup será removido deste computador. As suas \
  configurações (C:\Clientes\BackupConfig.ini) e as cópias de segurança já feitas são mantidas."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalação do ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "Copyright (C) ${PUBLISHER}"

; ---- the archiver's file and key --------------------------------------------------------------

!macro ARCHIVER_FUNCTIONS un
; Replaces the file name on top of the stack by the SHA-256 of the file, in hex, or by "" when the
; file cannot be read. Through the system's crypto provider, which every Windows since XP SP3 has.
Function ${un}FileSha256
  Exch $0
  Push $1 ; provider
  Push $2 ; hash object
  Push $3 ; file
  Push $4 ; call result, then a byte's address
  Push $5 ; buffer
  Push $6 ; bytes read, then a byte
  Push $7 ; the hex text
  StrCpy $1 0
  StrCpy $2 0
  StrCpy $7 ""
  System::Call 'kernel32::CreateFileW(w r0, i 0x80000000, i 1, p 0, i 3, i 0, p 0) p .r3'
  ${If} $3 P<> -1
    System::Call 'advapi32::CryptAcquireContextW(*p .r1, p 0, p 0, i 24, i 0xF0000000) i .r4'
    ${If} $4 <> 0
      System::Call 'advapi32::CryptCreateHash(p r1, i 0x800C, p 0, i 0, *p .r2) i .r4'
    ${EndIf}
    ${If} $4 <> 0
      System::Alloc 65536
      Pop $5
      ${Do}
        System::Call 'kernel32::ReadFile(p r3, p r5, i 65536, *i .r6, p 0) i .r4'
        ${If} $4 = 0
        ${OrIf} $6 = 0
          ${Break}
        ${EndIf}
        System::Call 'advapi32::CryptHashData(p r2, p r5, i r6, i 0) i .r4'
      ${LoopUntil} $4 = 0
      ${If} $4 <> 0
        System::Call 'advapi32::CryptGetHashParam(p r2, i 2, p r5, *i 32, i 0) i .r4'
      ${EndIf}
      ${If} $4 <> 0
        ${For} $6 0 31
          IntPtrOp $4 $5 + $6
          System::Call '*$4(&i1 .r4)'
          IntOp $4 $4 & 0xFF
          IntFmt $4 "%02x" $4
          StrCpy $7 "$7$4"
        ${Next}
      ${EndIf}
      System::Free $5
    ${EndIf}
    ${If} $2 P<> 0
      System::Call 'advapi32::CryptDestroyHash(p r2)'
    ${EndIf}
    ${If} $1 P<> 0
      System::Call 'advapi32::CryptReleaseContext(p r1, i 0)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  StrCpy $0 $7
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Replaces the path on top of the stack by "folder", "link" (a folder that is a junction or a
; link, as C:\Arquivos de programas is on a Portuguese Windows) or "" (no folder). Read from its
; attributes: a search for "path\*.*" finds nothing in a junction whose permissions deny listing
; it, and removing a junction removes it whatever its target holds.
Function ${un}FolderKind
  Exch $0
  Push $1
  System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
  StrCpy $0 ""
  ${If} $1 <> -1
    IntOp $0 $1 & 0x10 ; FILE_ATTRIBUTE_DIRECTORY
    ${If} $0 <> 0
      IntOp $0 $1 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
      ${If} $0 <> 0
        StrCpy $0 "link"
      ${Else}
        StrCpy $0 "folder"
      ${EndIf}
    ${Else}
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro ARCHIVER_FUNCTIONS ""
!insertmacro ARCHIVER_FUNCTIONS "un."

; Replaces the file name on top of the stack by 1 when the file is the archiver this program's
; installer put in place (its SHA-256 is the one kept in the uninstall entry) or is not there, so
; that nothing of anyone else's would be replaced or removed; else by 0.
Function IsInstalledArchiverOrGone
  Exch $0
  Push $1
  ${If} ${FileExists} $0
    Push $0
    Call FileSha256
    Pop $0
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_HASH_VALUE}"
    ${If} $1 != ""
    ${AndIf} $0 == $1
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Leaves 1 in $0 when the App Paths key of WinRar.exe exists in the 64-bit or the 32-bit view of
; the registry (with or without values), else 0.
!macro APP_PATHS_KEY_IN_VIEW access
  ; On HKEY_LOCAL_MACHINE, sign-extended as a 64-bit handle.
  System::Call 'advapi32::RegOpenKeyExW(p -2147483646, w "${APP_PATHS_KEY}", i 0, i ${access}, *p .r1) i .r2'
  ${If} $2 = 0
    System::Call 'advapi32::RegCloseKey(p r1)'
    StrCpy $0 1
  ${EndIf}
!macroend
Function AppPathsKeyExists
  Push $1
  Push $2
  StrCpy $0 0
  !insertmacro APP_PATHS_KEY_IN_VIEW 0x20119 ; KEY_READ | KEY_WOW64_64KEY
  !insertmacro APP_PATHS_KEY_IN_VIEW 0x20219 ; KEY_READ | KEY_WOW64_32KEY
  Pop $2
  Pop $1
FunctionEnd

; Sets $ArchiverState from what is where the program looks for its archiver now.
Function FindArchiverState
  Push $0
  Push $1
  StrCpy $ArchiverState "none"
  Call AppPathsKeyExists
  ${If} $0 = 1
  ${OrIf} ${FileExists} "${MARKER_FILE}"
    StrCpy $ArchiverState "other"
    ; Ours when an earlier install recorded the file, the key still names it, and the file is the
    ; one it installed (or gone). In its place, the marker folder must hold no WinRar.exe, which
    ; would be another's; in the marker folder, it is that WinRar.exe.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_HASH_VALUE}"
    ReadRegStr $1 HKLM "${APP_PATHS_KEY}" ""
    ${If} $0 != ""
      ${If} $1 == "${ARCHIVER_FILE}"
      ${AndIfNot} ${FileExists} "${MARKER_FILE}"
        Push "${ARCHIVER_FILE}"
        Call IsInstalledArchiverOrGone
        Pop $0
        ${If} $0 = 1
          StrCpy $ArchiverState "ours"
        ${EndIf}
      ${ElseIf} $1 == "${MARKER_FILE}"
        Push "${MARKER_FILE}"
        Call IsInstalledArchiverOrGone
        Pop $0
        ${If} $0 = 1
          StrCpy $ArchiverState "earlier"
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Sets the bit in $1 when the folder is not there yet (a junction or link counts as there).
!macro RECORD_IF_MISSING folder bit
  Push "${folder}"
  Call FolderKind
  Pop $0
  ${If} $0 == ""
    IntOp $1 $1 | ${bit}
  ${EndIf}
!macroend

; ---- the finish page ------------------------------------------------------------------------

; Opened by the desktop's shell, so that Backup, and the backup it may make as it starts, run with
; the rights of the user and not with the installer's. When no desktop shell takes the request
; nothing is started, and the user is told where to find the program.
Function OpenBackupAsUser
  InitPluginsDir
  File "/oname=$PLUGINSDIR\RunAsUser.exe" "${RUN_AS_USER_EXE}"
  ExecWait '"$PLUGINSDIR\RunAsUser.exe" "$INSTDIR\Backup.exe"' $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONINFORMATION "Não foi possível abrir o Backup agora. Ele está no menu \
      Iniciar."
  ${EndIf}
FunctionEnd

; ---- sections ---------------------------------------------------------------------------------

Section "Backup" SecBackup
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=Backup.exe" "${BACKUP_EXE}"
  File "/oname=Licencas.txt" "${LICENSES_TXT}"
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
SectionEnd

Section "Compactador ZIP (se não houver outro)" SecArchiver
  ; Looked at again: the place may have changed since the installer started.
  Call FindArchiverState
  ${If} $ArchiverState == "other"
    DetailPrint "Já existe um compactador neste computador; ele foi mantido como estava."
    Return
  ${EndIf}

  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_FOLDERS_VALUE}"
  !insertmacro RECORD_IF_MISSING "${MARKER_PARENT}" ${CREATED_MARKER_PARENT}
  !insertmacro RECORD_IF_MISSING "${MARKER_DIR}" ${CREATED_MARKER_DIR}
  !insertmacro RECORD_IF_MISSING "${ARCHIVER_PARENT}" ${CREATED_ARCHIVER_PARENT}
  !insertmacro RECORD_IF_MISSING "${ARCHIVER_DIR}" ${CREATED_ARCHIVER_DIR}
  CreateDirectory "${MARKER_DIR}"
  SetOutPath "${ARCHIVER_DIR}"
  File "/oname=WinRar.exe" "${ARCHIVER_EXE}"
  ; Our key is written whole, so that nothing of an earlier one (its Path value) stays.
  ${If} $ArchiverState != "none"
    DeleteRegKey HKLM "${APP_PATHS_KEY}"
  ${EndIf}
  WriteRegStr HKLM "${APP_PATHS_KEY}" "" "${ARCHIVER_FILE}"
  ${If} $ArchiverState == "earlier"
    ; Looked at again just before: anyone may have changed a file in the marker folder. One in
    ; use goes when Windows restarts.
    Push "${MARKER_FILE}"
    Call IsInstalledArchiverOrGone
    Pop $0
    ${If} $0 = 1
    ${AndIf} ${FileExists} "${MARKER_FILE}"
      Delete /REBOOTOK "${MARKER_FILE}"
    ${EndIf}
  ${EndIf}

  Push "${ARCHIVER_FILE}"
  Call FileSha256
  Pop $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${ARCHIVER_HASH_VALUE}" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${ARCHIVER_FOLDERS_VALUE}" $1

  ; The archiver's rule for the space on the destination, with its defaults, under the
  ; machine-wide program data folder (SetShellVarContext all): an administrator's own file is
  ; kept, by a reinstall and by the uninstaller.
  ${IfNot} ${FileExists} "$APPDATA\${PRODUCT}\Compactador.ini"
    SetOutPath "$APPDATA\${PRODUCT}"
    File "/oname=Compactador.ini" "${ARCHIVER_SETTINGS}"
  ${EndIf}
  SetOutPath "$INSTDIR"
SectionEnd

Section "-EstimatedSize"
  ; The program's folder without its subfolders: the archiver's may be one of them.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_HASH_VALUE}"
  ${If} $1 != ""
    ${GetSize} "${ARCHIVER_DIR}" "/M=WinRar.exe /S=0K /G=0" $1 $2 $3
    IntOp $0 $0 + $1
  ${EndIf}
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecBackup} "O programa Backup, o seu atalho no menu Iniciar \
    e a pasta de configurações C:\Clientes."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecArchiver} $ArchiverDescription
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetRegView 64
  SetShellVarContext all
  Call FindArchiverState
  ${If} $ArchiverState == "other"
    ; Neither chosen nor choosable: installing it would replace another program or its key.
    SectionSetFlags ${SecArchiver} ${SF_RO}
    SectionSetText ${SecArchiver} "Compactador ZIP (já há um compactador)"
    StrCpy $ArchiverDescription "Este computador já tem um compactador onde o Backup o procura; \
      ele é mantido como está."
  ${ElseIf} $ArchiverState == "earlier"
    ; Chosen and kept chosen: left out, the archiver would stay where any user may replace it.
    IntOp $0 ${SF_SELECTED} | ${SF_RO}
    SectionSetFlags ${SecArchiver} $0
    StrCpy $ArchiverDescription "O compactador instalado por uma versão anterior do Backup passa \
      para a pasta do Backup em Arquivos de Programas, onde só um administrador pode alterá-lo. \
      ${ARCHIVER_SPACE_LINE}"
  ${Else}
    StrCpy $ArchiverDescription "Grava as cópias de segurança em arquivos ZIP, para computadores \
      que ainda não têm um compactador. ${ARCHIVER_SPACE_LINE}"
  ${EndIf}
FunctionEnd

; ---- uninstall --------------------------------------------------------------------------------

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Removes the folder, when empty, if the bit in $1 says the installer created it. A junction or
; link there now is not the folder it created.
!macro REMOVE_IF_CREATED folder bit
  IntOp $2 $1 & ${bit}
  ${If} $2 <> 0
    Push "${folder}"
    Call un.FolderKind
    Pop $2
    ${If} $2 == "folder"
      RMDir "${folder}"
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  ; A running Backup.exe cannot be deleted: then nothing is removed, and the user is told why,
  ; rather than the entry going and the program staying.
  ClearErrors
  Delete "$INSTDIR\Backup.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "O Backup está aberto. Feche o programa e desinstale \
      de novo." /SD IDOK
    SetErrorLevel 2
    Abort "O Backup está aberto; nada foi removido."
  ${EndIf}

  ; The archiver goes only while it is the file this installer put there, and its key only while
  ; it still names that file and the file has gone; a program installed over it stays with its key.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_HASH_VALUE}"
  ${If} $0 != ""
    Push "${ARCHIVER_FILE}"
    Call un.FileSha256
    Pop $1
    ${If} $1 == $0
      Delete "${ARCHIVER_FILE}"
    ${ElseIf} ${FileExists} "${ARCHIVER_FILE}"
      DetailPrint "O compactador foi trocado depois da instalação; ele foi mantido."
    ${EndIf}
    ReadRegStr $1 HKLM "${APP_PATHS_KEY}" ""
    ${If} $1 == "${ARCHIVER_FILE}"
    ${AndIfNot} ${FileExists} "${ARCHIVER_FILE}"
      DeleteRegKey HKLM "${APP_PATHS_KEY}"
    ${EndIf}
    ; Only folders this installer created, and only when nothing is left in them.
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "${ARCHIVER_FOLDERS_VALUE}"
    !insertmacro REMOVE_IF_CREATED "${ARCHIVER_DIR}" ${CREATED_ARCHIVER_DIR}
    !insertmacro REMOVE_IF_CREATED "${ARCHIVER_PARENT}" ${CREATED_ARCHIVER_PARENT}
    !insertmacro REMOVE_IF_CREATED "${MARKER_DIR}" ${CREATED_MARKER_DIR}
    !insertmacro REMOVE_IF_CREATED "${MARKER_PARENT}" ${CREATED_MARKER_PARENT}
  ${EndIf}

  Delete "$INSTDIR\Licencas.txt"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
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
