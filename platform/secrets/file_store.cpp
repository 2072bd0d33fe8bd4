// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/secrets/file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/diagnose.h"
#include "platform/base/private_folders.h"
#include "platform/base/text_copy.h"
#include "platform/base/unique_fd.h"
#include "platform/secrets/secret_text.h"

namespace {

// Keeps one password per profile on disk, encrypted under a single key that all profiles in the
// folder share. Load opens the folder, the record and then the key, and decrypts only after the
// record's size and first bytes have been checked. Store pads and encrypts the password in memory
// and replaces the record as its last step, so an earlier failure leaves the old record alone.
// Both work relative to one folder descriptor and need libsodium initialised first. The helpers
// report their own failures, so callers mostly just pass a status on.
constexpr char kKeyName[] = "secret.key";
constexpr char kRecordSuffix[] = ".secret";
constexpr unsigned char kMagic[8] = {'K', 'I', 'V', 'R', 'O', 'P', 'W', 0x01};
constexpr std::size_t kPadBlock = 64;
constexpr std::size_t kNameHashBytes = 16;
// 8 magic bytes plus a 24-byte nonce make 32; the sealed bytes start at this offset.
constexpr std::size_t kHeaderBytes = sizeof kMagic + crypto_secretbox_NONCEBYTES;
// The padded plain text of the longest password (the padding adds at least
// one byte), and the largest record a reader accepts.
constexpr std::size_t kMaxPadded = (FilePasswordStore::kMaxPassword / kPadBlock + 1) * kPadBlock;
// 32 header bytes, a 16-byte tag and (1024 / 64 + 1) * 64 = 1088 padded bytes give 1136.
constexpr std::size_t kMaxRecord = kHeaderBytes + crypto_secretbox_MACBYTES + kMaxPadded;

// kFailed means a message has already been printed. kMissing is silent, because the caller decides
// whether absence is normal (no password yet) or an error (a record without its key).
enum class Opened { kOk, kMissing, kFailed };

void Complain(const std::string &file, const char *what) { Diagnose("password store: %s: %s", file.c_str(), what); }

void ComplainErrno(const std::string &file, const char *doing, int error) {
  Diagnose("password store: %s: cannot %s: %s", file.c_str(), doing, std::strerror(error));
}

// Zeroes a buffer of secret bytes when it goes out of scope.
class SecretBytes {
 public:
  // The size is fixed here and the vector never grows, so no reallocation can leave an unwiped
  // copy of the secret on the heap.
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  SecretBytes(const SecretBytes &) = delete;
  SecretBytes &operator=(const SecretBytes &) = delete;
  // Unlike a plain memset before the memory is freed, sodium_memzero is not optimised away.
  ~SecretBytes() { sodium_memzero(bytes_.data(), bytes_.size()); }
  unsigned char *data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// sodium_init returns 1 when the library is already initialised, so calling this at every Load and
// Store is fine; only a negative result is a failure.
bool SodiumReady() {
  if (sodium_init() < 0) {
    Diagnose("password store: libsodium cannot be initialised");
    return false;
  }
  return true;
}

// The high half of each byte comes first: 0xA3 gives "a3". The 16 hash bytes become 32 digits.
std::string Hex(const unsigned char *bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// The hash takes no key and no random input, so the same record key gives the same file name in
// every run; otherwise Load could not find what Store wrote.
std::string RecordName(const char *profile_path) {
  const std::string key = ProfileRecordKey(profile_path);
  unsigned char hash[kNameHashBytes];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(key.data()), key.size(), nullptr, 0);
  return Hex(hash, sizeof hash) + kRecordSuffix;
}

// Creates folder and its missing parents, each new one with mode 0700.
bool MakeFolders(const std::string &folder) {
  std::string failed;
  if (MakePrivateFolders(folder, &failed)) return true;
  ComplainErrno(failed, "create the folder", errno);
  return false;
}

// Opens the store's folder; with create, makes it first. A folder that other
// users may enter is set back to 0700, with a message.
Opened OpenFolder(bool create, std::string *folder, UniqueFd *dir) {
  char path[PATH_MAX];
  if (!FileStoreFolder(path, sizeof path)) {
    Diagnose("password store: neither XDG_DATA_HOME nor a home folder is known");
    return Opened::kFailed;
  }
  *folder = path;
  if (create && !MakeFolders(*folder)) return Opened::kFailed;
  dir->Reset(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir->get() < 0) {
    // Without create, a missing folder just means that nothing was ever stored. With create it was
    // made a moment ago, so its absence is a failure.
    if (errno == ENOENT && !create) return Opened::kMissing;
    ComplainErrno(*folder, "open the folder", errno);
    return Opened::kFailed;
  }
  struct stat st {};
  // The mask picks the group and other bits: 0755 & 077 is 055 and triggers the repair, 0700 gives
  // 0. Checking and changing through the descriptor acts on the very folder that was opened. A
  // failed repair is reported but does not stop the call.
  if (fstat(dir->get(), &st) == 0 && (st.st_mode & 077) != 0) {
    if (fchmod(dir->get(), 0700) == 0) {
      Complain(*folder, "the folder was open to other users; its mode is now 0700");
    } else {
      ComplainErrno(*folder, "restrict the folder, which other users may enter, to mode 0700", errno);
    }
  }
  return Opened::kOk;
}

// Removes the temporary files that a run killed while it wrote the key or
// the record of this profile left (a key of mode 0600, or a sealed record).
void RemoveUnfinishedWritesOf(int dir, const std::string &folder, const std::string &record) {
  RemoveUnfinishedWrites(dir, folder, kKeyName, "a write of the password store");
  RemoveUnfinishedWrites(dir, folder, record.c_str(), "a write of the password store");
}

// Reads a regular file of at most max bytes that fd refers to into out.
// Returns false with a message for anything else.
bool ReadSmallFile(int fd, const std::string &file, std::size_t max, std::vector<unsigned char> *out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ComplainErrno(file, "examine the file", errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Complain(file, "is not a regular file");
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) > max) {
    Complain(file, "is damaged (too large)");
    return false;
  }
  out->resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // read may return fewer bytes than asked or be interrupted by a signal, so it is repeated until
  // the size seen by fstat is reached. If the file shrank meanwhile, the loop ends at end of file
  // and the buffer is cut to what arrived; the callers check the length.
  while (got < out->size()) {
    const ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ComplainErrno(file, "read the file", errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out->resize(got);
  return true;
}

// Opens name in dir for reading without following a symbolic link.
Opened OpenForReading(int dir, const char *name, const std::string &file, UniqueFd *fd) {
  fd->Reset(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (fd->get() >= 0) return Opened::kOk;
  if (errno == ENOENT) return Opened::kMissing;
  // O_NOFOLLOW makes openat fail with ELOOP when the name itself is a symbolic link.
  if (errno == ELOOP) {
    Complain(file, "is a symbolic link, which is not followed");
  } else {
    ComplainErrno(file, "open the file", errno);
  }
  return Opened::kFailed;
}

// Reads the key; sets back a key file that others may read to 0600.
Opened ReadKey(int dir, const std::string &file, unsigned char *key) {
  UniqueFd fd;
  const Opened opened = OpenForReading(dir, kKeyName, file, &fd);
  if (opened != Opened::kOk) return opened;
  struct stat st {};
  if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
    if (fchmod(fd.get(), 0600) == 0) {
      Complain(file, "the key file was readable by other users; its mode is now 0600");
    } else {
      ComplainErrno(file, "restrict the key file, which other users may read, to mode 0600", errno);
    }
  }
  std::vector<unsigned char> bytes;
  // The limit is one byte above the key size, so a 33-byte file is read and then rejected by the
  // exact length check instead of passing as a cut key.
  if (!ReadSmallFile(fd.get(), file, crypto_secretbox_KEYBYTES + 1, &bytes)) return Opened::kFailed;
  const bool whole = bytes.size() == crypto_secretbox_KEYBYTES;
  if (whole) std::memcpy(key, bytes.data(), crypto_secretbox_KEYBYTES);
  // The wipe comes before the length verdict, so the bytes are cleared for a wrong-sized file too.
  sodium_memzero(bytes.data(), bytes.size());
  if (!whole) {
    Complain(file, "is damaged (a key file holds exactly 32 bytes)");
    return Opened::kFailed;
  }
  return Opened::kOk;
}

// Makes a new key file. It is written whole before it takes its name, so no
// reader ever sees a partial key, and a key made at the same moment by
// another process is never replaced.
Opened CreateKey(int dir, const std::string &file) {
  SecretBytes key(crypto_secretbox_KEYBYTES);
  crypto_secretbox_keygen(key.data());
  const char *step = "";
  // EEXIST counts as success: another process has just made the key, and the caller then reads
  // that one.
  if (!CreateFileAt(dir, kKeyName, key.data(), key.size(), &step) && errno != EEXIST) {
    ComplainErrno(file, "create the key file", errno);
    return Opened::kFailed;
  }
  return Opened::kOk;
}

// The key, made first when there is none yet.
bool ReadOrCreateKey(int dir, const std::string &file, unsigned char *key) {
  Opened opened = ReadKey(dir, file, key);
  if (opened == Opened::kMissing) {
    if (CreateKey(dir, file) != Opened::kOk) return false;
    // The key is read back from the file instead of taken from CreateKey, so two processes that
    // race to create it end up sealing with the same key.
    opened = ReadKey(dir, file, key);
  }
  if (opened == Opened::kMissing) Complain(file, "vanished after it was created");
  return opened == Opened::kOk;
}

// Replaces name in dir by bytes in one atomic write. A symbolic link
// planted at name is replaced, not followed.
bool ReplaceFile(int dir, const char *name, const std::string &file, const unsigned char *bytes, std::size_t n) {
  const char *step = "";
  if (ReplaceFileAt(dir, name, bytes, n, &step)) return true;
  // errno is saved first, since the calls that build the message may change it.
  const int error = errno;
  Diagnose("password store: %s: cannot be written (%s: %s)", file.c_str(), step, std::strerror(error));
  return false;
}

}  // namespace

bool FileStoreFolder(char *path, std::size_t size) {
  std::string folder;
  const char *data_home = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as an empty one is, and the home folder is used instead.
  if (data_home != nullptr && data_home[0] == '/') {
    folder = std::string(data_home) + "/kivro";
  } else {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      // The password database is asked only when HOME is unset or not absolute.
      const passwd *entry = getpwuid(geteuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return false;
    folder = std::string(home) + "/.local/share/kivro";
  }
  // A path that does not fit with its terminator is refused, not cut, since a cut path would name
  // a different folder.
  if (folder.size() + 1 > size) return false;
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return true;
}

SecretStatus FilePasswordStore::Load(const char *profile_path, char *out, std::size_t size) {
  // Emptied first, so that every early return below leaves out empty.
  out[0] = '\0';
  if (!SodiumReady()) return SecretStatus::kUnreadable;
  std::string folder;
  UniqueFd dir;
  switch (OpenFolder(false, &folder, &dir)) {
    case Opened::kOk: break;
    case Opened::kMissing: return SecretStatus::kAbsent;
    case Opened::kFailed: return SecretStatus::kUnreadable;
  }
  const std::string name = RecordName(profile_path);
  RemoveUnfinishedWritesOf(dir.get(), folder, name);
  const std::string record_file = folder + "/" + name;
  UniqueFd fd;
  switch (OpenForReading(dir.get(), name.c_str(), record_file, &fd)) {
    case Opened::kOk: break;
    case Opened::kMissing: return SecretStatus::kAbsent;
    case Opened::kFailed: return SecretStatus::kUnreadable;
  }
  std::vector<unsigned char> record;
  if (!ReadSmallFile(fd.get(), record_file, kMaxRecord, &record)) return SecretStatus::kUnreadable;
  // The smallest valid record is 32 + 16 + 64 = 112 bytes, as even an empty password is padded to
  // a full block. Testing the size first keeps memcmp inside the buffer and the subtractions below
  // from wrapping around.
  if (record.size() < kHeaderBytes + crypto_secretbox_MACBYTES + kPadBlock ||
      std::memcmp(record.data(), kMagic, sizeof kMagic) != 0) {
    Complain(record_file, "is damaged (not a password record)");
    return SecretStatus::kUnreadable;
  }
  const std::string key_file = folder + "/" + kKeyName;
  SecretBytes key(crypto_secretbox_KEYBYTES);
  switch (ReadKey(dir.get(), key_file, key.data())) {
    case Opened::kOk: break;
    // No key is created here: a new one could not open a record sealed under the old one.
    case Opened::kMissing:
      Complain(key_file, "is missing, so the stored password cannot be decrypted");
      return SecretStatus::kUnreadable;
    case Opened::kFailed: return SecretStatus::kUnreadable;
  }
  const unsigned char *nonce = record.data() + sizeof kMagic;
  const unsigned char *sealed = record.data() + kHeaderBytes;
  const std::size_t sealed_size = record.size() - kHeaderBytes;
  SecretBytes plain(sealed_size - crypto_secretbox_MACBYTES);
  // The tag is verified before anything is decrypted, so a changed nonce, a changed sealed byte or
  // a wrong key fails here instead of yielding garbage.
  if (crypto_secretbox_open_easy(plain.data(), sealed, sealed_size, nonce, key.data()) != 0) {
    Complain(record_file, "cannot be decrypted: it is damaged or was sealed with another key");
    return SecretStatus::kUnreadable;
  }
  std::size_t length = 0;
  if (sodium_unpad(&length, plain.data(), plain.size(), kPadBlock) != 0) {
    Complain(record_file, "is damaged (bad padding)");
    return SecretStatus::kUnreadable;
  }
  // The plain text has no terminator, so the unpadded length is passed along.
  CopyTextN(out, size, reinterpret_cast<const char *>(plain.data()), length);
  return SecretStatus::kFound;
}

bool FilePasswordStore::Store(const char *profile_path, const char *password) {
  const std::size_t length = std::strlen(password);
  // This limit keeps the memcpy and the padding below within kMaxPadded, and the record within
  // what Load accepts.
  if (length > kMaxPassword) {
    Diagnose("password store: a password of more than %zu bytes is not stored", kMaxPassword);
    return false;
  }
  if (!SodiumReady()) return false;
  std::string folder;
  UniqueFd dir;
  if (OpenFolder(true, &folder, &dir) != Opened::kOk) return false;
  const std::string name = RecordName(profile_path);
  RemoveUnfinishedWritesOf(dir.get(), folder, name);
  SecretBytes key(crypto_secretbox_KEYBYTES);
  if (!ReadOrCreateKey(dir.get(), folder + "/" + kKeyName, key.data())) return false;

  // Sized for the longest case because sodium_pad writes the padding in place behind the password.
  SecretBytes plain(kMaxPadded);
  std::memcpy(plain.data(), password, length);
  std::size_t padded = 0;
  // Padding always adds at least one byte: 10 bytes become 64, 64 become 128 and 1024 become 1088.
  // The record's size therefore shows only the block count, not the exact password length.
  if (sodium_pad(&padded, plain.data(), length, kPadBlock, plain.size()) != 0) return false;

  std::vector<unsigned char> record(kHeaderBytes + crypto_secretbox_MACBYTES + padded);
  std::memcpy(record.data(), kMagic, sizeof kMagic);
  unsigned char *nonce = record.data() + sizeof kMagic;
  // The nonce is not secret and is stored in clear, but it must not repeat under one key, and all
  // profiles share the key. 24 random bytes make a repeat negligible without keeping a counter.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  // Writes the 16-byte tag followed by the ciphertext, which is why the record has room for
  // MACBYTES beyond the padded length.
  crypto_secretbox_easy(record.data() + kHeaderBytes, plain.data(), padded, nonce, key.data());

  return ReplaceFile(dir.get(), name.c_str(), folder + "/" + name, record.data(), record.size());
}
