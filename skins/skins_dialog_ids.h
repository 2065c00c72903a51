// Control ids of the Select Skin dialog "SKINS_DIALOG" (skins_dialog.rc).
#pragma once

#define IDC_SKINS_LIST 1601
#define IDC_SKINS_OK 1602
#define IDC_SKINS_DELETE 1603
#define IDC_SKINS_GET_MORE 1604
#define IDC_SKINS_CANCEL 1605
