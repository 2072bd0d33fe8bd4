// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/address_store.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/update-service/atomic_file.h"

namespace {

// Keeps the IPv4 and IPv6 addresses of hosts in two maps and mirrors them in one GLib key file.
// Load remembers the path and has to come before Set, which writes there. Set prepares the
// complete next state in copies, writes it out and only then moves it into the members. Get and
// Get6 read memory alone.
constexpr const char *kSection = "hosts";
constexpr const char *kSection6 = "hosts6";

// A missing section yields a null key list, which both the loop and g_strfreev accept, so it reads
// as empty. A key whose value cannot be read is left out.
void ReadSection(GKeyFile *file, const char *section, std::map<std::string, std::string> &into) {
  gchar **keys = g_key_file_get_keys(file, section, nullptr, nullptr);
  for (gchar **it = keys; it != nullptr && *it != nullptr; ++it) {
    gchar *value = g_key_file_get_string(file, section, *it, nullptr);
    if (value != nullptr) into[*it] = value;
    g_free(value);
  }
  g_strfreev(keys);
}

std::string Lookup(const std::map<std::string, std::string> &addresses, const std::string &host) {
  const auto it = addresses.find(host);
  return it == addresses.end() ? std::string() : it->second;
}

}  // namespace

bool AddressStore::Load(const std::string &path, std::string &error) {
  path_ = path;
  addresses_.clear();
  addresses6_.clear();
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // Only a file that does not exist counts as empty. Any other failure, such as a denied
    // permission, is reported, since the addresses may well be there.
    if (errno == ENOENT) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  GKeyFile *file = g_key_file_new();
  GError *gerror = nullptr;
  bool ok = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &gerror) != FALSE;
  if (!ok) {
    error = path + ": " + gerror->message;
    g_clear_error(&gerror);
  } else {
    ReadSection(file, kSection, addresses_);
    ReadSection(file, kSection6, addresses6_);
  }
  g_key_file_free(file);
  return ok;
}

std::string AddressStore::Get(const std::string &host) const { return Lookup(addresses_, host); }

std::string AddressStore::Get6(const std::string &host) const { return Lookup(addresses6_, host); }

bool AddressStore::Set(const std::map<std::string, std::string> &updates, std::string &error,
                       const std::map<std::string, std::string> &updates6) {
  std::map<std::string, std::string> next = addresses_;
  for (const auto &[host, address] : updates) next[host] = address;
  std::map<std::string, std::string> next6 = addresses6_;
  for (const auto &[host, address] : updates6) next6[host] = address;

  GKeyFile *file = g_key_file_new();
  for (const auto &[host, address] : next) {
    g_key_file_set_string(file, kSection, host.c_str(), address.c_str());
  }
  for (const auto &[host, address] : next6) {
    g_key_file_set_string(file, kSection6, host.c_str(), address.c_str());
  }
  gsize length = 0;
  gchar *data = g_key_file_to_data(file, &length, nullptr);
  const std::string contents(data, length);
  g_free(data);
  g_key_file_free(file);

  if (!WriteFileAtomically(path_, contents, 0644, error)) return false;
  addresses_ = std::move(next);
  addresses6_ = std::move(next6);
  return true;
}
