; The setup program of NC tools for one user: no administrator rights, the
; programs in the user's own program folder, a Send To entry for each program,
; the guide in the Start menu, and an uninstaller that keeps edited settings.
;
;   makensis -DVERSION=1.0.0 -DRELEASE=FOLDER -DICON=nctools.ico -DOUTFILE=SETUP.exe installer.nsi
;
; FOLDER is the release folder that the zip holds too (scripts/build-windows):
; the programs, their settings files, GUIDE.txt and ANLEITUNG.txt, and the
; release notes RELEASE-NOTES.txt and VERSIONSHINWEISE.txt. ICON is the icon
; of the setup and the uninstaller (BUILD/resources/nctools.ico).
;
; Silent: SETUP.exe /S [/D=FOLDER] installs, uninstall.exe /S removes. The
; uninstaller removes a settings file only while it holds exactly the bytes
; this setup installed; an edited one stays, and so does the folder.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include MUI2.nsh

!define PRODUCT "NC tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\nctools"
!define SETTINGS_KEY "Software\nctools"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\nctools"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 the nctools authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\$(GuideFile)"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(GuideShow)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one for any other system language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
LangString GuideFile ${LANG_ENGLISH} "GUIDE.txt"
LangString GuideFile ${LANG_GERMAN} "ANLEITUNG.txt"
LangString GuideShow ${LANG_ENGLISH} "Show the guide"
LangString GuideShow ${LANG_GERMAN} "Anleitung zeigen"

!macro Tool NAME
  File "${RELEASE}\${NAME}.exe"
  CreateShortcut "$SENDTO\${NAME}.lnk" "$INSTDIR\${NAME}.exe"
!macroend

!macro Settings NAME
  ; An upgrade keeps the settings the user has.
  SetOverwrite off
  File "${RELEASE}\${NAME}"
  SetOverwrite on
!macroend

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !insertmacro Tool korbel
  !insertmacro Tool vasto
  !insertmacro Tool lumbrant
  !insertmacro Settings korbel.ini
  !insertmacro Settings vasto.ini
  !insertmacro Settings lumbrant.ini
  File "${RELEASE}\GUIDE.txt"
  File "${RELEASE}\ANLEITUNG.txt"
  File "${RELEASE}\RELEASE-NOTES.txt"
  File "${RELEASE}\VERSIONSHINWEISE.txt"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT} guide.lnk" "$INSTDIR\GUIDE.txt"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT} Anleitung.lnk" "$INSTDIR\ANLEITUNG.txt"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the nctools authors"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; SameBytes FIRST SECOND -> 1 when both files open and hold the same bytes,
; else 0. Used as: Push FIRST, Push SECOND, Call un.SameBytes, Pop RESULT.
Function un.SameBytes
  Exch $1
  Exch
  Exch $0
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $6 0
  ClearErrors
  FileOpen $2 "$0" r
  ${IfNot} ${Errors}
    FileOpen $3 "$1" r
    ${IfNot} ${Errors}
      ${Do}
        ClearErrors
        FileReadByte $2 $4
        ${If} ${Errors}
          ; The first has ended: the same when the second ends here too.
          ClearErrors
          FileReadByte $3 $5
          ${If} ${Errors}
            StrCpy $6 1
          ${EndIf}
          ${Break}
        ${EndIf}
        FileReadByte $3 $5
        ${IfThen} ${Errors} ${|} ${Break} ${|}
        ${IfThen} $4 != $5 ${|} ${Break} ${|}
      ${Loop}
      FileClose $3
    ${EndIf}
    FileClose $2
  ${EndIf}
  StrCpy $0 $6
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Removes the settings file NAME unless the user changed it: the uninstaller
; carries the bytes the setup installed and compares.
!macro RemoveUnlessEdited NAME
  File "/oname=$PLUGINSDIR\${NAME}" "${RELEASE}\${NAME}"
  Push "$INSTDIR\${NAME}"
  Push "$PLUGINSDIR\${NAME}"
  Call un.SameBytes
  Pop $0
  ${If} $0 == 1
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

Section Uninstall
  SetShellVarContext current
  InitPluginsDir
  Delete "$SENDTO\korbel.lnk"
  Delete "$SENDTO\vasto.lnk"
  Delete "$SENDTO\lumbrant.lnk"
  Delete "${MENU_FOLDER}\${PRODUCT} guide.lnk"
  Delete "${MENU_FOLDER}\${PRODUCT} Anleitung.lnk"
  RMDir "${MENU_FOLDER}"

  Delete "$INSTDIR\korbel.exe"
  Delete "$INSTDIR\vasto.exe"
  Delete "$INSTDIR\lumbrant.exe"
  Delete "$INSTDIR\GUIDE.txt"
  Delete "$INSTDIR\ANLEITUNG.txt"
  Delete "$INSTDIR\RELEASE-NOTES.txt"
  Delete "$INSTDIR\VERSIONSHINWEISE.txt"
  !insertmacro RemoveUnlessEdited korbel.ini
  !insertmacro RemoveUnlessEdited vasto.ini
  !insertmacro RemoveUnlessEdited lumbrant.ini
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: edited settings and the user's own files keep it.
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd
