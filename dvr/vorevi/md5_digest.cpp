#include "vorevi/md5_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace vorevi {
namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

DigestContext StartMd5() {
  DigestContext ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::string FinishHex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &n) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < n; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace

std::string Md5Hex(const void* data, std::size_t length) {
  DigestContext ctx = StartMd5();
  if (!ctx || EVP_DigestUpdate(ctx.get(), data, length) != 1) return {};
  return FinishHex(ctx.get());
}

std::optional<std::string> Md5HexOfFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  DigestContext ctx = StartMd5();
  if (!ctx) return std::nullopt;
  unsigned char piece[65536];
  for (;;) {
    const std::size_t n = std::fread(piece, 1, sizeof piece, file.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), piece, n) != 1) return std::nullopt;
    if (n < sizeof piece) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  std::string text = FinishHex(ctx.get());
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace vorevi
