#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The per-user profile: ~/.config/<key>/RVX.conf through QSettings.
inline constexpr const char* kProfileKey =
    "Vom lokalen Anwendungs-Assistenten generierte Anwendungen";
inline constexpr const char* kProfileApplication = "RVX";
// The one value the program itself reads and writes.
inline constexpr const char* kApplicationLookKey = "ApplicationLook";
inline constexpr int kDefaultApplicationLook = 216;

inline std::unique_ptr<QSettings> OpenProfile() {
    return std::make_unique<QSettings>(QString::fromUtf8(kProfileKey),
                                       QString::fromLatin1(kProfileApplication));
}
