// Resource ids shared by the resource script and the program.
#pragma once

#define IDD_PROGRESS 103
#define IDD_UNINSTALL 115
#define IDD_SELECTION 116
#define IDD_INSTALL_DIR 117

#define IDI_PROGRAM 109
#define IDI_UNINSTALL 110
#define IDI_UPDATE 113

#define IDC_LOG_TEXT 1000
// Made by the log window when a download first shows its progress.
#define IDC_DOWNLOAD_TEXT 1010
#define IDC_DOWNLOAD_BAR 1011
#define IDC_REMOVE_SETTINGS 1001
#define IDC_INSTALL_DIR 1031
#define IDC_BROWSE 3
#define IDC_HELP_BUTTON 9
#define IDC_SELECTION_GROUP 117
#define IDC_FIRST_PROGRAM_BOX 1001
#define IDC_LOGIN_CHECK 2000
#define IDC_ROW_SCROLL 2001
