#include "virir/internal/utils/textutil/search.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace textutil {

std::string foldSearchText(std::string_view text) {
  icu::UnicodeString folded =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
          .foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString decomposed;
  if (U_SUCCESS(status)) {
    decomposed = nfkd->normalize(folded, status);
  }
  if (U_FAILURE(status)) decomposed = folded;

  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

std::vector<std::string> SearchTerms(std::string_view query) {
  std::string folded = foldSearchText(query);
  std::vector<std::string> terms;
  std::string current;
  for (std::size_t i = 0; i < folded.size();) {
    UChar32 c = 0;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(folded.data()), pos,
            static_cast<int32_t>(folded.size()), c);
    std::size_t next = static_cast<std::size_t>(pos);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!current.empty()) terms.push_back(std::move(current));
      current.clear();
    } else {
      current.append(folded, i, next - i);
    }
    i = next;
  }
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

bool MatchesSearchTerms(std::string_view text, const std::vector<std::string>& terms) {
  if (terms.empty()) return false;
  std::string folded = foldSearchText(text);
  for (const std::string& term : terms) {
    if (folded.find(term) == std::string::npos) return false;
  }
  return true;
}

}  // namespace textutil
