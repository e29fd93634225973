; Tavrel's setup program: the deployable folder under Program Files, a Start-menu entry and an
; uninstaller, registered in "Apps & features". Nothing else is written: no file associations,
; no PATH change, no settings.
;   tools/windows/make-setup.sh writes the uninstaller's file list and calls makensis.
; A 64-bit setup program for 64-bit programs (Wine without 32-bit support runs it too).
Target amd64-unicode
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
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tavrel"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; For every user, as the folder is.
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\Tavrel.lnk" "$INSTDIR\tavrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Tavrel.lnk"
  ; Only what the setup program put there: files a user added to the folder stay.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
