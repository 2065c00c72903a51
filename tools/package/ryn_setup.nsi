; The Ryn installer: lays out an installation (the program folder with Apps, Help and the factory
; presets, the shared folder with the skins, the installation keys in the machine registry and
; date_installed) and puts the component into an existing player's components folder, 32- or
; 64-bit as the player's foobar2000.exe is. The uninstaller removes what this put there and keeps
; the users' presets, song associations, skin choices and settings (the users' application data
; and HKEY_CURRENT_USER).
;
; Silent: RynSetup.exe /S [/PLAYER=<player folder>] [/D=<installation folder>]  (/D= comes last)
; Built by make_package.sh: makensis -DSTAGE=<package folder> -DSKINS_LIST=<file> -DOUT_FILE=<exe>

Unicode true
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define PRODUCT "Ryn"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ryn"
!define TOP_FOLDER_KEY "SOFTWARE\Ryn\18\top_folder"
!define SHARED_FOLDER_KEY "SOFTWARE\Ryn\Shared\top_shared_folde1"

Name "Ryn for foobar2000"
OutFile "${OUT_FILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

Var PlayerFolder  ; the player's folder, where foobar2000.exe is
Var PlayerArch    ; x86 or x64: the machine of foobar2000.exe, empty when it is no player
Var SharedFolder  ; the folder every build shares (skins)

!define MUI_ABORTWARNING
!define MUI_PAGE_HEADER_TEXT "foobar2000"
!define MUI_PAGE_HEADER_SUBTEXT "The player Ryn is installed for."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Ryn goes into the components folder of this foobar2000 (the folder with foobar2000.exe, 32- or 64-bit)."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "foobar2000 folder"
!define MUI_DIRECTORYPAGE_VARIABLE $PlayerFolder
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckPlayerPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Reads one byte of the open file $R0 at offset $R1 into $R2 (empty at the end of the file).
Function ReadByteAt
  FileSeek $R0 $R1 SET
  FileReadByte $R0 $R2
FunctionEnd

; $PlayerArch := the machine of $PlayerFolder\foobar2000.exe from its PE header: x86 (0x014C),
; x64 (0x8664), or empty when there is no such program or it is of another kind.
Function DetectPlayerArch
  StrCpy $PlayerArch ""
  ClearErrors
  FileOpen $R0 "$PlayerFolder\foobar2000.exe" r
  ${If} ${Errors}
    Return
  ${EndIf}
  ; The PE header's offset is the 32-bit word at 0x3C; its 16-bit machine field follows "PE\0\0".
  StrCpy $R3 0
  ${ForEach} $R4 3 0 - 1
    IntOp $R1 60 + $R4
    Call ReadByteAt
    IntOp $R3 $R3 << 8
    IntOp $R3 $R3 + $R2
  ${Next}
  IntOp $R1 $R3 + 4
  Call ReadByteAt
  StrCpy $R5 $R2
  IntOp $R1 $R3 + 5
  Call ReadByteAt
  IntOp $R2 $R2 << 8
  IntOp $R5 $R5 + $R2
  FileClose $R0
  ${If} $R5 = 0x014C
    StrCpy $PlayerArch x86
  ${ElseIf} $R5 = 0x8664
    StrCpy $PlayerArch x64
  ${EndIf}
FunctionEnd

; The usual folders of the player: 64-bit first on 64-bit Windows.
Function FindPlayer
  ${If} ${RunningX64}
  ${AndIf} ${FileExists} "$PROGRAMFILES64\foobar2000\foobar2000.exe"
    StrCpy $PlayerFolder "$PROGRAMFILES64\foobar2000"
  ${Else}
    StrCpy $PlayerFolder "$PROGRAMFILES32\foobar2000"
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PLAYER=" $PlayerFolder
  ${If} ${Errors}
    Call FindPlayer
  ${EndIf}
  ; The shared folder of an earlier installation stays where it is.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $SharedFolder HKLM "${SHARED_FOLDER_KEY}" ""
  SetRegView 32
  ${If} $SharedFolder == ""
    StrCpy $SharedFolder "$COMMONFILES64\Ryn Shared"
  ${EndIf}
  ; /D= sets the installation folder before this runs; otherwise an earlier installation's or the default.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${EndIf}
  ${If} ${Silent}
    Call DetectPlayerArch
    ${If} $PlayerArch == ""
      ; No player to install into: nothing is changed, and the exit code says so.
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function CheckPlayerPage
  Call DetectPlayerArch
  ${If} $PlayerArch == ""
    MessageBox MB_ICONEXCLAMATION|MB_OK "There is no 32- or 64-bit foobar2000.exe in$\r$\n$PlayerFolder.$\r$\nChoose the folder foobar2000 is installed in."
    Abort
  ${EndIf}
FunctionEnd

; The installation keys in the registry view of the current SetRegView.
!macro WriteInstallationKeys
  WriteRegStr HKLM "${TOP_FOLDER_KEY}" "" "$INSTDIR"
  WriteRegStr HKLM "${SHARED_FOLDER_KEY}" "" "$SharedFolder"
!macroend

!macro DeleteInstallationKeys
  DeleteRegKey HKLM "${TOP_FOLDER_KEY}"
  DeleteRegKey HKLM "${SHARED_FOLDER_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\Ryn\18"
  DeleteRegKey /ifempty HKLM "SOFTWARE\Ryn\Shared"
  DeleteRegKey /ifempty HKLM "SOFTWARE\Ryn"
!macroend

Section "Ryn"
  SetOverwrite on
  ; The auxiliary programs of the player's architecture; manual and factory presets.
  SetOutPath "$INSTDIR\Apps"
  ${If} $PlayerArch == x64
    File "${STAGE}/x64/Apps/*.exe"
  ${Else}
    File "${STAGE}/Apps/*.exe"
  ${EndIf}
  SetOutPath "$INSTDIR\Help"
  File "${STAGE}/Help/*"
  SetOutPath "$INSTDIR\Presets\Rozavodu"
  File "${STAGE}/Presets/Rozavodu/*"

  ; The skins. The default skin choice is written only where there is none: a newer one would
  ; undo the user's own choice at the next start.
  SetOutPath "$SharedFolder\Skins"
  File /r /x ryn_skin.txt "${STAGE}/Skins/*"
  SetOverwrite off
  File "${STAGE}/Skins/ryn_skin.txt"
  SetOverwrite on

  ; The component.
  SetOutPath "$PlayerFolder\components"
  ${If} $PlayerArch == x64
    File "${STAGE}/x64/foo_ryn.dll"
  ${Else}
    File "${STAGE}/foo_ryn.dll"
  ${EndIf}

  ; The installation keys, for 32- and 64-bit components alike on 64-bit Windows.
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro WriteInstallationKeys
  ${EndIf}
  SetRegView 32
  !insertmacro WriteInstallationKeys

  ; date_installed (seconds since 1970) in the common application data, by the first installation.
  ${IfNot} ${FileExists} "$APPDATA\Ryn\18\date_installed\Default.txt"
    CreateDirectory "$APPDATA\Ryn\18\date_installed"
    System::Call "kernel32::GetSystemTimeAsFileTime(*l .r0)"
    System::Int64Op $0 - 116444736000000000
    Pop $0
    System::Int64Op $0 / 10000000
    Pop $0
    FileOpen $1 "$APPDATA\Ryn\18\date_installed\Default.txt" w
    FileWrite $1 $0
    FileClose $1
  ${EndIf}

  ; The uninstaller and what it needs to know.
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ryn for foobar2000"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SharedFolder" "$SharedFolder"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PlayerFolder$PlayerArch" "$PlayerFolder"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ; The component in every player it was installed for.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PlayerFolderx86"
  ${If} $0 != ""
    Delete /REBOOTOK "$0\components\foo_ryn.dll"
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PlayerFolderx64"
  ${If} $0 != ""
    Delete /REBOOTOK "$0\components\foo_ryn.dll"
  ${EndIf}

  Delete "$INSTDIR\Apps\rynfbsettings.exe"
  Delete "$INSTDIR\Apps\CABARC.exe"
  Delete "$INSTDIR\Apps\zentra_sm.exe"
  RMDir "$INSTDIR\Apps"
  Delete "$INSTDIR\Help\Ryn Manual.chm"
  RMDir "$INSTDIR\Help"
  RMDir /r "$INSTDIR\Presets\Rozavodu"
  RMDir "$INSTDIR\Presets"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  ReadRegStr $SharedFolder HKLM "${UNINSTALL_KEY}" "SharedFolder"
  ${If} $SharedFolder != ""
!include "${SKINS_LIST}"
    Delete "$SharedFolder\Skins\ryn_skin.txt"
    RMDir "$SharedFolder\Skins"
    RMDir "$SharedFolder"
  ${EndIf}

  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro DeleteInstallationKeys
  ${EndIf}
  SetRegView 32
  !insertmacro DeleteInstallationKeys
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
