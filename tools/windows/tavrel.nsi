; Tavrel's setup program: the deployable folder under Program Files, a Start-menu entry and an
; uninstaller, registered in "Apps & features". Nothing else is written: no file associations,
; no PATH change, no settings.
;   tools/windows/make-setup.sh writes the uninstaller's file list and calls makensis.
; A 64-bit setup program for 64-bit programs (Wine without 32-bit support runs it too).
Target amd64-unicode
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!ifndef SOURCE
  !error "SOURCE (the deployable folder) is not given"
!endif
!ifndef UNINSTALL_LIST
  !error "UNINSTALL_LIST (Delete and RMDir lines) is not given"
!endif
!ifndef VERSION
  !define VERSION "0.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "tavrel-setup.exe"
!endif
!ifndef ICON
  !error "ICON (Tavrel's tavrel.ico) is not given"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"

Name "Tavrel ${VERSION}"
OutFile "${OUTFILE}"
; Tavrel's own icon and version, also on the uninstaller.
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tavrel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tavrel ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Tavrel developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Tavrel developers, MIT License"
; The programs are 64-bit: $PROGRAMFILES64 and the 64-bit registry view.
InstallDir "$PROGRAMFILES64\Tavrel"
; An installed copy's folder is offered instead (the directory page shows it).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

; A program of the folder that runs holds its files: Windows neither replaces nor deletes them,
; so an install over it would mix versions and an uninstall would leave it behind. Each file it
; may hold is opened for writing, which Windows refuses for a running program or a loaded DLL.
; Asked until it is closed; Cancel, and a silent run, change nothing and end with exit code 2.
!macro TavrelHeld UN
Function ${UN}tavrelHeld
  Exch $0 ; the folder
  Push $1
  Push $2
  StrCpy $2 ""
  ${If} ${FileExists} "$0\tavrel.exe"
    ClearErrors
    FileOpen $1 "$0\tavrel.exe" a
    ${If} ${Errors}
      StrCpy $2 "$0\tavrel.exe"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  ${If} $2 == ""
  ${AndIf} ${FileExists} "$0\Qt6Core.dll"
    ClearErrors
    FileOpen $1 "$0\Qt6Core.dll" a
    ${If} ${Errors}
      StrCpy $2 "$0\Qt6Core.dll"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0 ; the file in use, or ""
FunctionEnd

Function ${UN}closeRunningTavrel
  Exch $0 ; the folder
  Push $1
  ${Do}
    Push $0
    Call ${UN}tavrelHeld
    Pop $1
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavrel is running from $0 ($1 is in use). Close Tavrel, then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  retry:
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro TavrelHeld ""
!insertmacro TavrelHeld "un."

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tavrel"
  SetRegView 64
  ; Before anything changes: the folder installed into, and an installed copy's elsewhere.
  Push $INSTDIR
  Call closeRunningTavrel
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Push $0
    Call closeRunningTavrel
  ${EndIf}
  ; A copy installed in another folder is removed first by its own uninstaller, silently (it
  ; keeps the stored password), so that one copy and one uninstaller entry remain. The
  ; uninstaller runs as a copy from the temporary folder: _?= makes it work on the old folder
  ; and ExecWait wait for it, and the original is not in use and goes with the folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
    StrCpy $0 $0 "" 1 ; '"C:\...\Uninstall.exe"' without its quotes
    StrCpy $0 $0 -1
    ${GetParent} $0 $1
    ${If} $1 != $INSTDIR
    ${AndIf} ${FileExists} "$1\Uninstall.exe"
      InitPluginsDir
      CopyFiles /SILENT "$1\Uninstall.exe" "$PLUGINSDIR\old-uninstall.exe"
      ExecWait '"$PLUGINSDIR\old-uninstall.exe" /S _?=$1' $2
      ${If} $2 <> 0
        MessageBox MB_OK|MB_ICONSTOP "The copy of Tavrel in $1 could not be removed (exit code $2): nothing was installed." /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      Delete "$1\Uninstall.exe"
      RMDir "$1"
      Delete "$PLUGINSDIR\old-uninstall.exe"
    ${EndIf}
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; For every user, as the folder is.
  SetShellVarContext all
  ; Started from the menu in the user's own Documents folder, where the file dialog then opens:
  ; the shortcut's working folder, which Windows expands for each user when it starts the
  ; program (set as $OUTDIR, which CreateShortCut takes, without creating a folder of that name).
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortCut "$SMPROGRAMS\Tavrel.lnk" "$INSTDIR\tavrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Push $INSTDIR
  Call un.closeRunningTavrel
  ; The stored password is the user's own: asked for, and kept by a silent uninstall.
  ${If} ${FileExists} "$INSTDIR\tavrel-password.exe"
    MessageBox MB_YESNO|MB_ICONQUESTION "Remove the password stored for Tavrel (Credential Manager: Tavrel/DefaultPassword)?" /SD IDNO IDNO keepPassword
    nsExec::Exec '"$INSTDIR\tavrel-password.exe" --remove'
    Pop $0
  keepPassword:
  ${EndIf}
  Delete "$SMPROGRAMS\Tavrel.lnk"
  ; Only what the setup program put there: files a user added to the folder stay.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
