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
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"

Name "Tavrel ${VERSION}"
OutFile "${OUTFILE}"
; The programs are 64-bit: $PROGRAMFILES64 and the 64-bit registry view.
InstallDir "$PROGRAMFILES64\Tavrel"
; An installed copy's folder is offered instead (the directory page shows it).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tavrel"
  SetRegView 64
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
