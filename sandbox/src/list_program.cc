/*
 * Turns the lines of a small report program into the lines of the list it prints, or into one
 * error message. RunListProgram sends the source through Tokenise and Split, checks the keywords
 * of the resulting statements, then runs them in order against a single ListWriter, which holds
 * the list width, the line still being filled and the finished lines. Refuse throws out of
 * whichever stage finds a problem, and RunListProgram catches that and hands back the message in
 * place of the list.
 */
#include <vxsandbox/list_program.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

namespace vxsandbox {

namespace {

struct Token {
  enum Kind { kWord, kLiteral, kPeriod, kComma, kColon, kSlash } kind;
  std::string text;  // a word in upper case; a literal's characters
  size_t line;       // from 1
};

struct Statement {
  std::vector<Token> tokens;
  size_t line;
};

// A refusal of the check: the line and what is wrong, cut to the 50 characters of ERRORMESSAGE.
struct Refusal {
  std::string message;
};

[[noreturn]] void Refuse(size_t line, const std::string& what) {
  std::string text = "Line " + std::to_string(line) + ": " + what;
  throw Refusal{text.substr(0, std::min<size_t>(text.size(), 50))};
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Must stay in step with Tokenise. A character excluded here without a branch of its own there
// would yield an empty word, and the scan would stop advancing.
bool WordCharacter(char c) {
  return c != ' ' && c != '\t' && c != '.' && c != ',' && c != ':' && c != '/' && c != '"' && c != '\'' && c != '`';
}

std::vector<Token> Tokenise(const std::vector<std::string>& source) {
  std::vector<Token> tokens;
  for (size_t n = 0; n < source.size(); ++n) {
    const std::string& text = source[n];
    size_t line = n + 1;
    // Only an asterisk in the first column makes a comment line; further right it is an ordinary
    // word character.
    if (!text.empty() && text[0] == '*') continue;
    for (size_t i = 0; i < text.size();) {
      char c = text[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      // A double quote between tokens drops the rest of the line. Inside a literal it never gets
      // here, because the literal loop below consumes it.
      if (c == '"') break;
      if (c == '.' || c == ',' || c == ':' || c == '/') {
        Token::Kind k = c == '.' ? Token::kPeriod : c == ',' ? Token::kComma : c == ':' ? Token::kColon : Token::kSlash;
        tokens.push_back({k, std::string(1, c), line});
        ++i;
        continue;
      }
      if (c == '\'' || c == '`') {
        std::string literal;
        size_t j = i + 1;
        // Only the character that opened the literal closes it, and two of them in a row stand for
        // one: 'it''s' gives it's. A backquote inside single quotes is therefore plain text.
        for (;; ++j) {
          if (j >= text.size()) Refuse(line, "literal not closed on its line");
          if (text[j] != c) {
            literal += text[j];
            continue;
          }
          if (j + 1 < text.size() && text[j + 1] == c) {
            literal += c;
            ++j;
            continue;
          }
          break;
        }
        tokens.push_back({Token::kLiteral, literal, line});
        i = j + 1;
        continue;
      }
      // What is left at this point is a word character, so j moves at least one place and the
      // outer loop makes progress.
      size_t j = i;
      while (j < text.size() && WordCharacter(text[j])) ++j;
      tokens.push_back({Token::kWord, Upper(text.substr(i, j - i)), line});
      i = j;
    }
  }
  return tokens;
}

// Statements end with a period; a colon repeats the words before it for each comma-separated
// part that follows.
std::vector<Statement> Split(const std::vector<Token>& tokens) {
  std::vector<Statement> statements;
  std::vector<Token> current;
  // Unset means no colon since the last period; set but empty means a colon with no words before
  // it. With WRITE: 'A', 'B'. the prefix is WRITE and the statements are WRITE 'A' and WRITE 'B'.
  std::optional<std::vector<Token>> prefix;
  auto finish = [&](size_t line) {
    if (!prefix && current.empty()) return;  // an empty statement
    std::vector<Token> all = prefix ? *prefix : std::vector<Token>{};
    all.insert(all.end(), current.begin(), current.end());
    // Reached only when the prefix is empty as well; an empty part after a real prefix becomes a
    // statement of the prefix alone. RunListProgram relies on statements having at least one token
    // when it calls front().
    if (all.empty()) Refuse(line, "empty part of a chain");
    // Parts of a chain take the line of the first word before the colon, even when the part itself
    // stands further down.
    statements.push_back({all, all.front().line});
    current.clear();
  };
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::kColon:
        if (prefix) Refuse(t.line, "second colon in one chain");
        prefix = current;
        current.clear();
        break;
      case Token::kComma:
        if (!prefix) Refuse(t.line, "comma outside a chain");
        finish(t.line);
        break;
      case Token::kPeriod:
        finish(t.line);
        // Cleared only after finish, which still needs the prefix for the last part of the chain.
        prefix.reset();
        break;
      default: current.push_back(t);
    }
  }
  // tokens cannot be empty here, since prefix and current are filled only while reading it.
  if (prefix || !current.empty()) Refuse(tokens.back().line, "statement not closed by a period");
  return statements;
}

// Builds the list line by line. current_ is the line being filled and reaches lines_ only through
// EndLine, so whatever adds a line of its own has to close the open one first.
class ListWriter {
 public:
  size_t width = 80;

  // Text longer than the width is cut, and pieces on one line are joined by a space. With width 10
  // and ABCDEF pending, XYZ needs 6 + 1 + 3 = 10 and still fits, while WXYZ needs 11 and goes to a
  // new line.
  void Output(const std::string& text, size_t line) {
    std::string piece = text.substr(0, std::min(text.size(), width));
    size_t needed = current_.empty() ? piece.size() : current_.size() + 1 + piece.size();
    if (!current_.empty() && needed > width) EndLine(line);
    if (!current_.empty()) current_ += ' ';
    current_ += piece;
    // Kept apart from current_ because writing an empty literal opens a line without adding
    // characters, and NewLine must still emit that line.
    open_ = true;
  }
  // Without an open line this does nothing, so a WRITE with a slash at the start of a program
  // leaves no blank line above its text.
  void NewLine(size_t line) {
    if (open_) EndLine(line);
  }
  // Does not close the open line; the caller calls NewLine first, or the blank line would land
  // ahead of the pending text.
  void Empty(size_t line) { Emit("", line); }
  void Rule(size_t line) {
    NewLine(line);
    Emit(std::string(width, '-'), line);
  }
  // Moves the lines out, so the writer is finished with after this call.
  std::vector<std::string> Finish(size_t line) {
    NewLine(line);
    return std::move(lines_);
  }

 private:
  void EndLine(size_t line) {
    Emit(current_, line);
    current_.clear();
    open_ = false;
  }
  // The one place where lines are added, so the length limit holds for text, rules and blank lines
  // alike.
  void Emit(std::string text, size_t line) {
    if (lines_.size() >= kMaxListLines) Refuse(line, "list longer than 100000 lines");
    lines_.push_back(std::move(text));
  }
  std::string current_;
  bool open_ = false;
  std::vector<std::string> lines_;
};

// Also cuts a value longer than n, so the result has exactly n characters.
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::optional<std::string> SystemField(const std::string& name, const ListProgramContext& c) {
  std::tm tm = UtcTime(c.now);
  char buffer[64];
  if (name == "SY-DATUM") {
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return std::string(buffer);
  }
  if (name == "SY-UZEIT") {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buffer);
  }
  if (name == "SY-UNAME") return Padded(c.user, 12);
  if (name == "SY-SYSID") return Padded(c.systemId, 8);
  return std::nullopt;
}

// The length limit is tested before std::stol, which therefore cannot go out of range. Leading
// zeros count towards the six characters, and a sign is refused because it is not a digit.
std::optional<long> Number(const Token& t, long min, long max) {
  if (t.kind != Token::kWord || t.text.empty() || t.text.size() > 6 ||
      t.text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  long v = std::stol(t.text);
  if (v < min || v > max) return std::nullopt;
  return v;
}

// The bounds test lets callers look ahead past the end of a statement, and the kind test keeps a
// literal 'NO' from passing for the word NO.
bool IsWord(const std::vector<Token>& t, size_t i, const char* word) {
  return i < t.size() && t[i].kind == Token::kWord && t[i].text == word;
}

// The program name must be a word but is not used further. A LINE-SIZE takes effect for what is
// written after it, since the writer reads its width at each output.
void Report(const Statement& s, ListWriter* list) {
  const auto& t = s.tokens;
  if (t.size() < 2 || t[1].kind != Token::kWord) Refuse(s.line, "REPORT needs a program name");
  for (size_t i = 2; i < t.size();) {
    if (IsWord(t, i, "NO") && IsWord(t, i + 1, "STANDARD") && IsWord(t, i + 2, "PAGE") && IsWord(t, i + 3, "HEADING")) {
      i += 4;
    } else if (IsWord(t, i, "LINE-SIZE") && i + 1 < t.size()) {
      std::optional<long> n = Number(t[i + 1], 1, 255);
      if (!n) Refuse(s.line, "LINE-SIZE is 1 to 255");
      list->width = static_cast<size_t>(*n);
      i += 2;
    } else {
      Refuse(t[i].line, "REPORT addition " + t[i].text + " not supported");
    }
  }
}

// Accepts a slash, a value or both. The slash closes the open line before the value is put out, so
// the value starts a fresh line; a slash alone only closes the line.
void Write(const Statement& s, const ListProgramContext& c, ListWriter* list) {
  const auto& t = s.tokens;
  size_t i = 1;
  bool slash = i < t.size() && t[i].kind == Token::kSlash;
  if (slash) ++i;
  std::optional<std::string> text;
  if (i < t.size()) {
    if (t[i].kind == Token::kLiteral)
      text = t[i].text;
    else if (t[i].kind == Token::kWord)
      text = SystemField(t[i].text, c);
    if (!text) Refuse(t[i].line, "WRITE of " + t[i].text + " not supported");
    ++i;
  }
  if (i < t.size()) Refuse(t[i].line, "WRITE takes one literal or field");
  if (!slash && !text) Refuse(s.line, "WRITE needs a literal or field");
  if (slash) list->NewLine(s.line);
  if (text) list->Output(*text, s.line);
}

}  // namespace

// gmtime_r fills the caller's struct, so threads do not share the static buffer that gmtime would
// return.
std::tm UtcTime(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

ListProgramResult RunListProgram(const std::vector<std::string>& source, const ListProgramContext& context) {
  ListProgramResult result;
  try {
    std::vector<Statement> statements = Split(Tokenise(source));
    // Every statement's keyword is checked before the list is made; a refusal met while it is
    // made discards the list as well.
    for (const Statement& s : statements) {
      const std::string& keyword = s.tokens.front().text;
      if (s.tokens.front().kind != Token::kWord || (keyword != "REPORT" && keyword != "WRITE" && keyword != "SKIP" &&
                                                    keyword != "ULINE" && keyword != "NEW-LINE"))
        Refuse(s.line, (s.tokens.front().kind == Token::kWord ? keyword : "'" + keyword + "'") + " not supported");
      bool bare = keyword == "ULINE" || keyword == "NEW-LINE";
      if (bare && s.tokens.size() > 1) Refuse(s.line, keyword + " takes no additions here");
      // Checking the count in this pass is what lets the SKIP branch below dereference Number
      // without testing it.
      if (keyword == "SKIP" && s.tokens.size() > 1 && (s.tokens.size() > 2 || !Number(s.tokens[1], 1, 1000)))
        Refuse(s.line, "SKIP takes a number from 1 to 1000");
    }
    ListWriter list;
    // The line named if closing the last open line in Finish exceeds the limit.
    size_t last = 1;
    for (const Statement& s : statements) {
      const std::string& keyword = s.tokens.front().text;
      last = s.line;
      if (keyword == "REPORT")
        Report(s, &list);
      else if (keyword == "WRITE")
        Write(s, context, &list);
      else if (keyword == "NEW-LINE")
        list.NewLine(s.line);
      else if (keyword == "ULINE")
        list.Rule(s.line);
      else if (keyword == "SKIP") {
        // SKIP alone means one line. The open line is closed first, so SKIP 2 after some text
        // gives that text and then two blank lines.
        long n = s.tokens.size() > 1 ? *Number(s.tokens[1], 1, 1000) : 1;
        list.NewLine(s.line);
        for (long k = 0; k < n; ++k) list.Empty(s.line);
      }
    }
    result.lines = list.Finish(last);
  } catch (const Refusal& r) {
    result.lines.clear();
    result.error = r.message;
  }
  return result;
}

}  // namespace vxsandbox
