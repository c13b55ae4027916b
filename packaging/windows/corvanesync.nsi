; The Windows installer of CorvaneSync: installs the program for the current user, without
; administrator rights, into %LOCALAPPDATA%\Programs\CorvaneSync, with a Start menu entry and an
; uninstaller registered under HKCU. The program's files are the portable folder's, plus the
; system-layout marker that makes each user's installation %LOCALAPPDATA%\CorvaneSync\.
;
; Built by scripts/windows-installer.sh, which stages the file lists and the icon and defines:
;   VERSION       the version shown and registered (5.1)
;   VERSION4      the same as four numbers for the file's version resource (5.1.0.0)
;   PORTABLE      the portable folder whose files are installed
;   STAGE         the staging folder: install-files.nsh, uninstall-files.nsh, programs.nsh,
;                 corvanesync.ico, system-layout
;   SIZE_KB       the installed size in KiB, for the Apps list
;   OUTFILE       the installer to write
;
; Silent install and uninstall with /S. An upgrade runs the earlier version's own uninstaller first
; (which removes exactly the files that version installed), then installs; nothing of the user's is
; in the program's folder, and %LOCALAPPDATA%\CorvaneSync\ is never touched by either.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

; A file that cannot be written fails the installation (Retry or Cancel; a silent run gives up)
; rather than being skipped, which would leave the earlier version's file behind.
AllowSkipFiles off

!define PRODUCT "CorvaneSync"
!define PUBLISHER "CorvaneSync maintainers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneSync"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\CorvaneSync.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\CorvaneSync"
; An upgrade goes where the earlier version was installed.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${STAGE}/corvanesync.ico"
!define MUI_UNICON "${STAGE}/corvanesync.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Feedlet\corvanesync.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start CorvaneSync"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Notes in $R1 the program FILE (relative to DIR) when it is running and no other was noted: a
; running program's file cannot be replaced or removed, and one that can be opened for writing is
; not running.
!macro CheckProgram DIR FILE
    ${If} $R1 == ""
    ${AndIf} ${FileExists} "${DIR}\${FILE}"
        ClearErrors
        FileOpen $R0 "${DIR}\${FILE}" a
        ${If} ${Errors}
            StrCpy $R1 "${FILE}"
        ${Else}
            FileClose $R0
        ${EndIf}
    ${EndIf}
!macroend

; The CheckInstalledPrograms macro: CheckProgram for every program the installer installs (the
; program, the launcher, the converters, the scheduling tool, the demo data server).
!include "${STAGE}/programs.nsh"

; Waits until no program of the installation in DIR is running. Asks the user to close it; a silent
; run gives up at once. Aborts when the user cancels.
!macro WaitForClosedPrograms DIR
    ${Do}
        StrCpy $R1 ""
        !insertmacro CheckInstalledPrograms "${DIR}"
        ${If} $R1 == ""
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "CorvaneSync is running (${DIR}\$R1). Close it, then click Retry." \
            /SD IDCANCEL IDRETRY +2
        Abort "CorvaneSync is running: ${DIR}\$R1"
    ${Loop}
!macroend

; An earlier version's own uninstaller removes the files it installed, so that none of them stays
; behind; it waits here (_?= keeps it in its folder) and is removed afterwards.
Function RemoveEarlierVersion
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
        StrCpy $0 $INSTDIR
    ${EndIf}
    ${IfNot} ${FileExists} "$0\${UNINSTALLER}"
        Return
    ${EndIf}
    !insertmacro WaitForClosedPrograms "$0"
    DetailPrint "Removing the earlier version's files from $0"
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
        MessageBox MB_OK|MB_ICONSTOP "The earlier version of CorvaneSync in $0 could not be removed (status $1)." /SD IDOK
        Abort "The earlier version could not be removed (status $1)"
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
FunctionEnd

Section "CorvaneSync" SectionProgram
    SectionIn RO
    SetShellVarContext current
    Call RemoveEarlierVersion
    !insertmacro WaitForClosedPrograms "$INSTDIR"
    SetOverwrite on

    ; The portable folder's files, listed one by one.
    !include "${STAGE}/install-files.nsh"
    SetOutPath "$INSTDIR\Feedlet"
    File "${STAGE}/system-layout"
    SetOutPath "$INSTDIR"
    File "${STAGE}/corvanesync.ico"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The shortcut starts the program in its own folder.
    SetOutPath "$INSTDIR\Feedlet"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\Feedlet\corvanesync.exe" "" "$INSTDIR\corvanesync.ico" 0 \
        SW_SHOWNORMAL "" "Keeps CorvaneFiles market-breadth data files up to date"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvanesync.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Removes exactly what the installer installed: the listed files, then the folders they made once
; empty. The user's installation %LOCALAPPDATA%\CorvaneSync\ (settings, lists, log, data) is not the
; program's and stays; so does anything else a user put into the program's folder.
Section "Uninstall"
    SetShellVarContext current
    !insertmacro WaitForClosedPrograms "$INSTDIR"
    Delete "${SHORTCUT}"
    !include "${STAGE}/uninstall-files.nsh"
    Delete "$INSTDIR\Feedlet\system-layout"
    Delete "$INSTDIR\corvanesync.ico"
    Delete "$INSTDIR\${UNINSTALLER}"
    !include "${STAGE}/uninstall-folders.nsh"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
