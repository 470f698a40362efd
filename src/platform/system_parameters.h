// System parameters (wallpaper and other desktop settings) as install scripts ask for them.
#pragma once

#include <cstdint>
#include <string>

namespace kestrom {

// Actions and flags, as the system numbers them.
inline constexpr std::uint32_t SPI_SETDESKWALLPAPER = 20;
inline constexpr std::uint32_t SPIF_UPDATEINIFILE = 1;  // keep the change in the user profile
inline constexpr std::uint32_t SPIF_SENDCHANGE = 2;     // announce the change to running programs

// The registry key (under HKEY_CURRENT_USER) below which requests are recorded, one sub-key per action.
inline constexpr const char* kSystemParametersKey = "Software\\Kestrom\\SystemParameters";

// Asks for the system parameter `action` to be changed. Linux desktops share no table of such parameters
// (each desktop keeps its own settings, under its own names), so the request is recorded for support and for
// desktop-specific tools: under HKEY_CURRENT_USER "Software\Kestrom\SystemParameters\<action in decimal>" of the
// registry store, the values "uiParam" and "Flags" (REG_DWORD) and "Data" (REG_SZ; removed when `data` is
// null). A later request for the same action replaces the earlier one. Answers whether the request was
// recorded. Any thread.
bool SystemParametersInfo(std::uint32_t action, std::uint32_t ui_param, const std::string* data, std::uint32_t flags);

}  // namespace kestrom
