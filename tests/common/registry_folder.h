// The settings folder an installer configures: the _QUMADirectory value of
// the driver's registry key under HKEY_LOCAL_MACHINE.
#pragma once

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "windows.h"

// Writes folder as the configured settings folder (the key made when
// missing). A refusal of the registry is a fatal failure of the caller.
inline void SetRegistrySettingsFolder(const WCHAR* folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DRIVER_REGISTRY_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const LSTATUS set = RegSetValueExW(key, u"_QUMADirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                                       static_cast<DWORD>((lstrlenW(folder) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
}
