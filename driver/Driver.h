// Driver.h : the hardware-ID tables and the driver operations outside the dialog.
#pragma once

#include <tchar.h>
#include <windows.h>

struct HARDWARE_ID_TABLE;

// FTDI USB bus devices, compared over 21 characters.
#define BUS_HARDWARE_ID_LENGTH 21
extern const WCHAR* const BusHardwareIds[7];
extern const HARDWARE_ID_TABLE BusHardwareIdTable;

// FTDI serial-port devices, compared over 33 characters.
#define PORT_HARDWARE_ID_LENGTH 33
extern const WCHAR* const PortHardwareIds[7];
extern const HARDWARE_ID_TABLE PortHardwareIdTable;

// The FTDI driver files that uninstall deletes, relative to the system directory, ended by NULL.
extern const WCHAR* const DriverFileList[8];

// Has newdev install the driver of an INF for a hardware ID: 0 on success, 2 on failure.
int SetupDrv(LPCWSTR pszHardwareId, LPCWSTR pszInfPath, BOOL* pbRebootRequired);

// Asks the device tree to enumerate afresh.
void Rescan_Devices();

// Starts the removal of the OEM copies of the FTDI INF files, without waiting for it.
void Remove_OemInf();

// Deletes the FTDI driver files from the system directory.
void Delete_DrvFiles();
