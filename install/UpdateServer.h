// Where updates come from: one HTTPS host of the maker's, its manifest and its download path.
#pragma once

#include <string>

// The update host. Changing it changes both endpoints; the manifest signature, not the host,
// is what proves an update is the maker's.
inline constexpr char kUpdateHost[] = "updates.nimbrel.com";

// "https://" + host + "/"
inline std::string UpdateOrigin() { return std::string("https://") + kUpdateHost + "/"; }
inline std::string ManifestUrl() { return UpdateOrigin() + "tessaro/update/tessaro.json"; }
// Every installer URL begins with this; the rest is the installer's file name.
inline std::string InstallerUrlPrefix() { return UpdateOrigin() + "tessaro/download/"; }
