#include "rules/artifacts/json_object.h"

#include <cstddef>
#include <vector>

#include "rules/artifacts/utf8.h"

namespace rules::artifacts {
namespace {

class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text_(text) {}

  bool Object() {
    SkipSpace();
    if (Peek() != '{') return false;
    enum class State { kValue, kKey, kAfterValue };
    State state = State::kValue;
    while (true) {
      SkipSpace();
      switch (state) {
        case State::kValue: {
          const char c = Peek();
          if (c == '{' || c == '[') {
            open_.push_back(c);
            ++at_;
            SkipSpace();
            if (Peek() == (c == '{' ? '}' : ']')) {
              open_.pop_back();
              ++at_;
              state = State::kAfterValue;
            } else {
              state = c == '{' ? State::kKey : State::kValue;
            }
          } else if (!Scalar()) {
            return false;
          } else {
            state = State::kAfterValue;
          }
          break;
        }
        case State::kKey:
          if (!String()) return false;
          SkipSpace();
          if (Peek() != ':') return false;
          ++at_;
          state = State::kValue;
          break;
        case State::kAfterValue: {
          if (open_.empty()) return at_ == text_.size();
          const char c = Peek();
          const bool in_object = open_.back() == '{';
          if (c == ',') {
            ++at_;
            state = in_object ? State::kKey : State::kValue;
          } else if (c == (in_object ? '}' : ']')) {
            ++at_;
            open_.pop_back();
          } else {
            return false;
          }
          break;
        }
      }
    }
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Scalar() {
    switch (Peek()) {
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool Word(std::string_view word) {
    if (!text_.substr(at_).starts_with(word)) return false;
    at_ += word.size();
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool Digits() {
    const size_t start = at_;
    while (IsDigit(Peek())) ++at_;
    return at_ > start;
  }

  bool Number() {
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return false;
    }
    return true;
  }

  bool String() {
    if (Peek() != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        ++at_;
        continue;
      }
      ++at_;
      const char e = Peek();
      if (e == 'u') {
        for (int i = 1; i <= 4; ++i) {
          if (at_ + i >= text_.size() || !IsHex(text_[at_ + i])) return false;
        }
        at_ += 5;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                 e == 'r' || e == 't') {
        ++at_;
      } else {
        return false;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<char> open_;  // the containers open around the current point
};

}  // namespace

bool IsJsonObject(std::string_view text) { return IsValidUtf8(text) && JsonChecker(text).Object(); }

}  // namespace rules::artifacts
