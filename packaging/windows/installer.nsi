; The setup program of NC tools for one user: no administrator rights, the
; programs in the user's own program folder, a page of its own for korbel's
; machine folder, a Send To entry for each program, the guide, the settings
; folder and each settings file in the Start menu, and an uninstaller that
; keeps edited settings.
;
;   makensis -DVERSION=1.0.0 -DRELEASE=FOLDER -DICON=nctools.ico -DOUTFILE=SETUP.exe installer.nsi
;
; FOLDER is the release folder that the zip holds too (scripts/build-windows):
; the programs, their settings files, GUIDE.txt and ANLEITUNG.txt, and the
; release notes RELEASE-NOTES.txt and VERSIONSHINWEISE.txt. ICON is the icon
; of the setup and the uninstaller (BUILD/resources/nctools.ico).
;
; Silent: SETUP.exe /S [/MACHINEDIR=FOLDER] [/D=FOLDER] installs,
; uninstall.exe /S removes. The machine folder is /MACHINEDIR when given, else
; the one korbel.ini already names (an upgrade keeps it), else c:\temp; the
; page shows it. A newer version already installed is not replaced: the setup
; asks, and silent it ends with exit code 2 and changes nothing. The
; uninstaller removes a settings file only while it holds exactly the bytes
; this setup installed; an edited one stays, and so does the folder.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include WordFunc.nsh

!define PRODUCT "NC tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\nctools"
!define SETTINGS_KEY "Software\nctools"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define DEFAULT_MACHINE_DIR "c:\temp"
; The Start menu entry of the settings folder, in the setup's language.
!define SETTINGS_LINK_EN "NC tools settings folder"
!define SETTINGS_LINK_DE "NC tools Einstellungsordner"
; What the Send To entries pass before the files: each file is then a run of
; its own (common/several_files.h).
!define SEVERAL_FILES ":files:"

Var MachineDir
Var MachineField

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
Page custom MachinePage MachinePageLeave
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
LangString SettingsLink ${LANG_ENGLISH} "${SETTINGS_LINK_EN}"
LangString SettingsLink ${LANG_GERMAN} "${SETTINGS_LINK_DE}"
LangString MachineTitle ${LANG_ENGLISH} "Machine folder"
LangString MachineTitle ${LANG_GERMAN} "Maschinenverzeichnis"
LangString MachineSubtitle ${LANG_ENGLISH} "Where korbel writes the part files."
LangString MachineSubtitle ${LANG_GERMAN} "Wohin korbel die Teileprogramme schreibt."
LangString MachineText ${LANG_ENGLISH} "korbel writes the programs of each NC file into a folder of their own below the machine folder. Choose the folder your machine reads from. It is kept in korbel.ini as machinedir; the Start menu opens that file."
LangString MachineText ${LANG_GERMAN} "korbel schreibt die Programme jeder NC-Datei in einen eigenen Ordner im Maschinenverzeichnis. Wählen Sie den Ordner, aus dem Ihre Maschine liest. Er steht in korbel.ini als machinedir; das Startmenü öffnet diese Datei."
LangString MachineBrowse ${LANG_ENGLISH} "Browse..."
LangString MachineBrowse ${LANG_GERMAN} "Durchsuchen..."
LangString NewerInstalled ${LANG_ENGLISH} "NC tools $0 is installed, newer than this setup's ${VERSION}. Replace it with ${VERSION}?"
LangString NewerInstalled ${LANG_GERMAN} "NC tools $0 ist installiert, neuer als ${VERSION} dieses Setups. Durch ${VERSION} ersetzen?"

; The installed version, when newer than this one, is replaced only when the
; user says so; silent, the setup ends with exit code 2 before it changes
; anything. The machine folder: /MACHINEDIR=, else korbel.ini's, else c:\temp.
Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      ${If} ${Silent}
        SetErrorLevel 2
        Quit
      ${EndIf}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(NewerInstalled)" /SD IDNO IDYES replace
      SetErrorLevel 2
      Quit
      replace:
    ${EndIf}
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/MACHINEDIR=" $MachineDir
  ${If} ${Errors}
  ${OrIf} $MachineDir == ""
    ReadINIStr $MachineDir "$INSTDIR\korbel.ini" "Common" "machinedir"
  ${EndIf}
  ${If} $MachineDir == ""
    StrCpy $MachineDir "${DEFAULT_MACHINE_DIR}"
  ${EndIf}
FunctionEnd

; The machine folder's page: a line of text, the folder and a browse button.
Function MachinePage
  !insertmacro MUI_HEADER_TEXT "$(MachineTitle)" "$(MachineSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "$(MachineText)"
  Pop $0
  ${NSD_CreateDirRequest} 0 50u 75% 12u "$MachineDir"
  Pop $MachineField
  ${NSD_CreateBrowseButton} 77% 49u 23% 14u "$(MachineBrowse)"
  Pop $0
  ${NSD_OnClick} $0 MachineBrowse
  ; The folder ready to be typed over.
  ${NSD_SetFocus} $MachineField
  SendMessage $MachineField ${EM_SETSEL} 0 -1
  nsDialogs::Show
FunctionEnd

Function MachineBrowse
  ${NSD_GetText} $MachineField $0
  nsDialogs::SelectFolderDialog "$(MachineTitle)" "$0"
  Pop $0
  ${If} $0 != error
    ${NSD_SetText} $MachineField "$0"
  ${EndIf}
FunctionEnd

Function MachinePageLeave
  ${NSD_GetText} $MachineField $0
  ${If} $0 == ""
    Abort
  ${EndIf}
  StrCpy $MachineDir $0
FunctionEnd

!macro Tool NAME
  File "${RELEASE}\${NAME}.exe"
  CreateShortcut "$SENDTO\${NAME}.lnk" "$INSTDIR\${NAME}.exe" "${SEVERAL_FILES}"
!macroend

!macro Settings NAME
  ; An upgrade keeps the settings the user has.
  SetOverwrite off
  File "${RELEASE}\${NAME}"
  SetOverwrite on
  CreateShortcut "${MENU_FOLDER}\${NAME}.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\${NAME}"'
!macroend

; Writes the machine folder into the settings file korbel.ini FILE unless it
; names it already, so an unchanged file keeps its bytes; $0 is "written"
; then. The uninstaller does the same to the installed bytes to know them.
!macro SetMachineDir FILE VALUE
  ReadINIStr $0 "${FILE}" "Common" "machinedir"
  ${If} $0 != "${VALUE}"
    WriteINIStr "${FILE}" "Common" "machinedir" "${VALUE}"
    FlushINI "${FILE}"
    StrCpy $0 "written"
  ${EndIf}
!macroend

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU_FOLDER}"
  StrCpy $1 ""
  ${IfNot} ${FileExists} "$INSTDIR\korbel.ini"
    StrCpy $1 "new"
  ${EndIf}
  !insertmacro Tool korbel
  !insertmacro Tool vasto
  !insertmacro Tool lumbrant
  !insertmacro Settings korbel.ini
  !insertmacro Settings vasto.ini
  !insertmacro Settings lumbrant.ini
  ; The uninstaller takes korbel.ini for the setup's own while it holds the
  ; machine folder the setup last wrote into it; a value the user wrote
  ; stays the user's.
  !insertmacro SetMachineDir "$INSTDIR\korbel.ini" "$MachineDir"
  ${If} $0 == "written"
  ${OrIf} $1 == "new"
    WriteRegStr HKCU "${SETTINGS_KEY}" "MachineDir" "$MachineDir"
  ${EndIf}
  File "${RELEASE}\GUIDE.txt"
  File "${RELEASE}\ANLEITUNG.txt"
  File "${RELEASE}\RELEASE-NOTES.txt"
  File "${RELEASE}\VERSIONSHINWEISE.txt"
  File "${RELEASE}\COPYRIGHT.txt"
  CreateShortcut "${MENU_FOLDER}\$(SettingsLink).lnk" "$INSTDIR"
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
; carries the bytes the setup installed and compares; for korbel.ini those
; with the machine folder the setup wrote (SetMachineDir).
!macro RemoveUnlessEdited NAME
  File "/oname=$PLUGINSDIR\${NAME}" "${RELEASE}\${NAME}"
  !if "${NAME}" == "korbel.ini"
    ReadRegStr $1 HKCU "${SETTINGS_KEY}" "MachineDir"
    ${If} $1 != ""
      !insertmacro SetMachineDir "$PLUGINSDIR\${NAME}" "$1"
    ${EndIf}
  !endif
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
  Delete "${MENU_FOLDER}\${SETTINGS_LINK_EN}.lnk"
  Delete "${MENU_FOLDER}\${SETTINGS_LINK_DE}.lnk"
  Delete "${MENU_FOLDER}\korbel.ini.lnk"
  Delete "${MENU_FOLDER}\vasto.ini.lnk"
  Delete "${MENU_FOLDER}\lumbrant.ini.lnk"
  RMDir "${MENU_FOLDER}"

  Delete "$INSTDIR\korbel.exe"
  Delete "$INSTDIR\vasto.exe"
  Delete "$INSTDIR\lumbrant.exe"
  Delete "$INSTDIR\GUIDE.txt"
  Delete "$INSTDIR\ANLEITUNG.txt"
  Delete "$INSTDIR\RELEASE-NOTES.txt"
  Delete "$INSTDIR\VERSIONSHINWEISE.txt"
  Delete "$INSTDIR\COPYRIGHT.txt"
  !insertmacro RemoveUnlessEdited korbel.ini
  !insertmacro RemoveUnlessEdited vasto.ini
  !insertmacro RemoveUnlessEdited lumbrant.ini
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: edited settings and the user's own files keep it.
  RMDir "$INSTDIR"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd
