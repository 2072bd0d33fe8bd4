// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/service_config.h"

#include <glib.h>

#include <cctype>
#include <memory>
#include <set>

#include "tools/update-service/dyndns_handler.h"
#include "tools/update-service/password.h"

// Changes letter case only, so "Home.Example" becomes "home.example" and a trailing dot stays.
// Host sections and the host lists of groups both pass through here, which makes them match
// whatever their spelling. The cast matters because std::tolower is undefined for negative char
// values.
std::string NormaliseHostName(const std::string &name) {
  std::string out = name;
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Patterns use '*' and '?' and must match the whole agent text, case included: "bot*" refuses
// "bot/2" but neither "Robot/2" nor "Bot/2". An empty list refuses nobody.
bool ServiceConfig::RefusesAgent(const std::string &agent) const {
  for (const std::string &pattern : refused_agents) {
    if (g_pattern_match_simple(pattern.c_str(), agent.c_str())) return true;
  }
  return false;
}

namespace {

// Frees the key file on every return of LoadServiceConfig, the early ones included.
struct KeyFileDeleter {
  void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Reads one section and remembers every key it was asked for, so WarnUnknownKeys must come after
// the last read, or valid keys would be reported. All readers of one load share the same error and
// warnings, which must outlive them.
class SectionReader {
 public:
  SectionReader(GKeyFile *file, std::string group, std::string &error, std::vector<std::string> &warnings)
      : file_(file), group_(std::move(group)), error_(error), warnings_(warnings) {}

  // A missing key and an empty value both give "", so callers that require a value test for empty.
  std::string String(const char *key) {
    seen_.insert(key);
    gchar *value = g_key_file_get_string(file_, group_.c_str(), key, nullptr);
    std::string out = value != nullptr ? value : "";
    g_free(value);
    return out;
  }

  bool Bool(const char *key) {
    seen_.insert(key);
    // Separates a missing key, which means false, from a value that is present but not a boolean,
    // which fails the load.
    if (!g_key_file_has_key(file_, group_.c_str(), key, nullptr)) return false;
    GError *gerror = nullptr;
    const gboolean value = g_key_file_get_boolean(file_, group_.c_str(), key, &gerror);
    if (gerror != nullptr) {
      Fail(std::string("key ") + key + " must be true or false");
      g_clear_error(&gerror);
      return false;
    }
    return value != FALSE;
  }

  std::vector<std::string> List(const char *key) {
    seen_.insert(key);
    std::vector<std::string> out;
    gchar **values = g_key_file_get_string_list(file_, group_.c_str(), key, nullptr, nullptr);
    for (gchar **it = values; it != nullptr && *it != nullptr; ++it) {
      // Empty items are dropped, so "a;;b;" gives a and b. A missing key gives an empty list.
      if (**it != '\0') out.emplace_back(*it);
    }
    g_strfreev(values);
    return out;
  }

  /// Warns about keys no reader asked for: a typo would otherwise go unnoticed.
  void WarnUnknownKeys() {
    gchar **keys = g_key_file_get_keys(file_, group_.c_str(), nullptr, nullptr);
    for (gchar **it = keys; it != nullptr && *it != nullptr; ++it) {
      if (seen_.count(*it) != 0) continue;
      // Gets a message of its own that says what to store in its place. The value is not repeated
      // in the warning.
      if (std::string(*it) == "password") {
        warnings_.push_back("[" + group_ +
                            "]: a clear password key is ignored; store password_hash from "
                            "update-service --hash-password instead");
      } else {
        warnings_.push_back("[" + group_ + "]: unknown key " + *it + " is ignored");
      }
    }
    g_strfreev(keys);
  }

  void Fail(const std::string &what) {
    // Keeps the first failure only. Reading goes on after it, so one run still collects the
    // warnings of all sections.
    if (error_.empty()) error_ = "[" + group_ + "]: " + what;
  }

 private:
  GKeyFile *file_;
  std::string group_;
  std::string &error_;
  std::vector<std::string> &warnings_;
  std::set<std::string> seen_;
};

// Host names are DNS names; they also become keys of the address store.
bool IsHostName(const std::string &name) {
  // Checks the characters only, not the length or the placing of dots and hyphens.
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool StartsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Goes over the sections several times, so their order in the file does not matter: a host may
// stand above its account. Failures are noted in error and looked at once, at the end, so error
// must be empty on entry; text left in it would make a good file fail.
std::optional<ServiceConfig> LoadServiceConfig(const std::string &path, std::string &error,
                                               std::vector<std::string> &warnings) {
  KeyFilePtr file(g_key_file_new());
  GError *gerror = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &gerror)) {
    error = path + ": " + gerror->message;
    g_clear_error(&gerror);
    return std::nullopt;
  }

  ServiceConfig config;
  gchar **groups = g_key_file_get_groups(file.get(), nullptr);
  // Copied so that the GLib array can be freed at once, before the passes begin.
  std::vector<std::string> sections;
  for (gchar **it = groups; it != nullptr && *it != nullptr; ++it) sections.emplace_back(*it);
  g_strfreev(groups);

  // Accounts first, so hosts and groups can be checked against them.
  for (const std::string &section : sections) {
    if (!StartsWith(section, "account ")) continue;
    SectionReader reader(file.get(), section, error, warnings);
    // Skips the 8 characters of "account ", so [account home] is stored as "home". Account names
    // keep their case, unlike host names.
    const std::string name = section.substr(8);
    Account account;
    account.password_hash = reader.String("password_hash");
    account.banned = reader.Bool("banned");
    account.allow_private = reader.Bool("allow_private");
    account.answer = reader.String("answer");
    // The true allows an account the HTTP codes named in the message as well; hosts pass false and
    // are held to the shorter list.
    if (!account.answer.empty() && !IsConfigurableAnswer(account.answer, true)) {
      reader.Fail("answer must be a dyndns2 code, text:LINE, 401, 403 or 5xx");
    }
    reader.WarnUnknownKeys();
    if (name.empty()) reader.Fail("account without a name");
    // A missing hash only warns, and the account still loads so that hosts and groups can refer to
    // it. A malformed one fails the load.
    if (account.password_hash.empty()) {
      warnings.push_back("[" + section + "]: no password_hash; nobody can log in to it");
    } else if (!IsPasswordHash(account.password_hash)) {
      reader.Fail("password_hash is not a password hash (make one with --hash-password)");
    }
    config.accounts[name] = account;
  }
  for (const std::string &section : sections) {
    if (!StartsWith(section, "host ")) continue;
    SectionReader reader(file.get(), section, error, warnings);
    Host host;
    host.account = reader.String("account");
    host.disabled = reader.Bool("disabled");
    host.redirect = reader.Bool("redirect");
    host.answer = reader.String("answer");
    if (!host.answer.empty() && !IsConfigurableAnswer(host.answer, false)) {
      reader.Fail("answer must be a dyndns2 code or text:LINE");
    }
    reader.WarnUnknownKeys();
    // A missing account key arrives here as an empty name and is reported as unknown account ''.
    if (config.accounts.count(host.account) == 0) reader.Fail("unknown account '" + host.account + "'");
    const std::string name = NormaliseHostName(section.substr(5));
    if (!IsHostName(name)) reader.Fail("a host name holds only letters, digits, '-', '_' and '.'");
    // GLib merges sections of the same name, so a repeat shows up only after lower-casing: [host
    // A.example] and [host a.example] are two sections but one host.
    if (!config.hosts.emplace(name, host).second) reader.Fail("host given twice");
  }
  for (const std::string &section : sections) {
    if (!StartsWith(section, "group ")) continue;
    SectionReader reader(file.get(), section, error, warnings);
    Group group;
    group.account = reader.String("account");
    for (const std::string &host : reader.List("hosts")) group.hosts.push_back(NormaliseHostName(host));
    reader.WarnUnknownKeys();
    if (config.accounts.count(group.account) == 0) reader.Fail("unknown account '" + group.account + "'");
    // Needs the finished host pass. Each member must exist and belong to the group's own account,
    // so a group cannot reach into another account's hosts. A group without hosts is accepted.
    for (const std::string &host : group.hosts) {
      const auto it = config.hosts.find(host);
      if (it == config.hosts.end()) {
        reader.Fail("unknown host '" + host + "'");
      } else if (it->second.account != group.account) {
        reader.Fail("host '" + host + "' belongs to another account");
      }
    }
    const std::string name = section.substr(6);
    if (name.empty()) reader.Fail("group without a name");
    config.groups[name] = group;
  }
  // Handles the one section without a name after its kind, and warns about those that no pass has
  // claimed, such as a misspelt [acount home].
  for (const std::string &section : sections) {
    if (section == "service") {
      SectionReader reader(file.get(), section, error, warnings);
      config.refused_agents = reader.List("refused_agents");
      reader.WarnUnknownKeys();
    } else if (!StartsWith(section, "account ") && !StartsWith(section, "host ") && !StartsWith(section, "group ")) {
      warnings.push_back("[" + section + "]: unknown section is ignored");
    }
  }
  // A single failure anywhere discards the whole configuration, so callers never get a partly
  // checked one. The path goes in front: "PATH: [host x]: unknown account 'y'".
  if (!error.empty()) {
    error = path + ": " + error;
    return std::nullopt;
  }
  return config;
}
