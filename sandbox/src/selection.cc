/*
 * Turns the lines of a table selection into a condition tree and tests rows against it. Tokenize
 * cuts the lines into tokens, and Parser builds the tree by recursive descent, resolving field
 * names and converting each literal to its field's type on the way. Matches then walks the tree
 * for each row and has only the row's own values left to convert. The nodes point into the
 * Structure given to Parse, so it must outlive the Selection. Text that cannot be parsed ends in a
 * ReadTableError with the key OPTION_NOT_VALID.
 */
#include <vxnumbers/number_text.h>
#include <vxsandbox/table_query.h>

#include <algorithm>
#include <cctype>

namespace vxsandbox {

namespace {

enum class Op { kEq, kNe, kLt, kGt, kLe, kGe, kLike, kNotLike };

// The kind keeps a quoted 'AND' apart from the keyword AND, as only a kWord token can be a keyword
// or a field name. The line counts from 1 and serves the error messages.
struct Token {
  enum Kind { kWord, kLiteral, kSymbol, kOpen, kClose } kind;
  std::string text;  // words upper-cased
  size_t line;
};

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void Refuse(const std::string& message) { throw ReadTableError("OPTION_NOT_VALID", message); }

// Each line is cut on its own, so no token runs over a line end, while a condition may spread over
// several lines.
std::vector<Token> Tokenize(const std::vector<std::string>& lines) {
  std::vector<Token> tokens;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      if (c == '\'') {
        std::string value;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '\'') {
            // A doubled quote stands for one quote inside the literal: 'O''Neil' gives O'Neil.
            // Both characters are skipped together, or the second would end the literal.
            if (i + 1 < line.size() && line[i + 1] == '\'') {
              value += '\'';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          value += line[i++];
        }
        if (!closed) Refuse("selection line " + std::to_string(n + 1) + ": a literal must end on its line");
        tokens.push_back({Token::kLiteral, value, n + 1});
        continue;
      }
      if (c == '(') {
        tokens.push_back({Token::kOpen, "(", n + 1});
        ++i;
        continue;
      }
      if (c == ')') {
        tokens.push_back({Token::kClose, ")", n + 1});
        ++i;
        continue;
      }
      if (c == '=' || c == '<' || c == '>') {
        std::string sym(1, c);
        // Joins only <=, <> and >= into one symbol. Other pairs stay two tokens: => becomes = and
        // >, which the parser then refuses because a literal must follow the first operator.
        if (i + 1 < line.size() && (line[i + 1] == '=' || line[i + 1] == '>') && c != '=' &&
            !(c == '>' && line[i + 1] == '>'))
          sym += line[++i];
        ++i;
        tokens.push_back({Token::kSymbol, sym, n + 1});
        continue;
      }
      // A bare number becomes a word too, and the parser refuses it where it expects a literal.
      // Values are always quoted, so a minus sign outside quotes is an unexpected character.
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/') {
        size_t start = i;
        while (i < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_' || line[i] == '/'))
          ++i;
        // Keywords and field names may be written in any case; literals keep theirs.
        tokens.push_back({Token::kWord, Upper(line.substr(start, i - start)), n + 1});
        continue;
      }
      Refuse("selection line " + std::to_string(n + 1) + ": unexpected character '" + std::string(1, c) + "'");
    }
  }
  return tokens;
}

bool Like(std::string_view text, std::string_view pattern) {
  // Iterative match with backtracking to the last %.
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '%') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last % takes one more character and the pattern resumes behind it. With
      // "A%BD" on "ABCBD", the B at position 1 fits but C is not D, so % grows over "B" and then
      // "BC", after which "BD" fits. Earlier % signs need no retry.
      p = starP + 1;
      t = ++starT;
    } else
      return false;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // The text is used up here, so anything left in the pattern other than % is a mismatch: "AB_"
  // does not match "AB".
  return p == pattern.size();
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fields of these types compare by value, the others as text. Eval and Comparison must both go by
// this test, since it decides which member of a node holds the literal.
bool IsNumeric(AbapType t) {
  return t == AbapType::kPacked || t == AbapType::kInt || t == AbapType::kInt2 || t == AbapType::kInt1 ||
         t == AbapType::kFloat;
}

// Parentheses and NOT nest at most this deep.
constexpr int kMaxNesting = 64;

// True for an empty view as well, so callers that need a digit test for emptiness themselves.
bool IsDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number held exactly: packed and integer values compare digit by digit, so that no
// digit past a double's precision is lost.
struct Decimal {
  bool negative = false;
  std::string whole;     // without leading zeros
  std::string fraction;  // without trailing zeros

  // [-]digits[.digits]; false for anything else (no exponent, no hex, no nan).
  static bool Parse(std::string_view s, Decimal* out) {
    // Built in a local and handed over only on success, so a failed parse leaves *out as it was.
    // Eval relies on this for empty values.
    Decimal d;
    if (!s.empty() && s[0] == '-') {
      d.negative = true;
      s.remove_prefix(1);
    }
    const size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() || !IsDigits(whole) || !IsDigits(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
      return false;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // Zero is held as an empty string, so that the length of the whole part orders the numbers.
    // "-007.50" becomes negative, "7", "5"; "0.0" has both parts empty.
    d.whole = whole == "0" ? std::string() : std::string(whole);
    d.fraction = std::string(fraction);
    if (d.whole.empty() && d.fraction.empty()) d.negative = false;  // -0 is 0
    *out = std::move(d);
    return true;
  }

  static int Compare(const Decimal& a, const Decimal& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    // For two negative numbers the larger magnitude is the smaller number, so sign turns the
    // results below around: -12 against -3 has the longer whole part and gives -1.
    const int sign = a.negative ? -1 : 1;
    // Without leading zeros, more digits mean a larger number; only equal lengths need the text
    // comparison.
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -sign : sign;
    if (const int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -sign : sign;
    // Fractions compare from the first digit on, whatever their length: "5" is above "25", as 0.5
    // is above 0.25. Equal values have equal text because trailing zeros are gone.
    if (const int c = a.fraction.compare(b.fraction); c != 0) return c < 0 ? -sign : sign;
    return 0;
  }
};

// A FLOAT literal: [-]digits[.digits][e[+-]digits], read without the process locale.
bool ParseFloat(std::string_view s, double* out) {
  // The form is checked by hand before the conversion, so that texts such as "inf" or "1e" are
  // refused. The mantissa is parsed only for this check.
  std::string_view rest = s;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  const size_t e = rest.find_first_of("eE");
  Decimal mantissa;
  if (!Decimal::Parse(rest.substr(0, e), &mantissa)) return false;
  if (e != std::string_view::npos) {
    std::string_view exponent = rest.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    if (exponent.empty() || !IsDigits(exponent)) return false;
  }
  const std::string text(s);
  // The literal counts only if the conversion consumed all of it.
  return vxnumbers::ReadDouble(text.c_str(), out) == text.size();
}

}  // namespace

struct Selection::Node {
  enum Kind { kAnd, kOr, kNot, kCompare } kind = kCompare;
  // AND and OR hold all their terms side by side, so that a long chain of conditions makes a
  // wide node, not a deep one: evaluating and freeing it never recurses more than the nesting.
  std::vector<std::unique_ptr<Node>> children;
  // Index into both the structure's fields and the row, so a row must hold its values in the order
  // of the structure.
  size_t field = 0;
  // Points into the structure's field list and is not owned.
  const DictField* def = nullptr;
  Op op = Op::kEq;
  std::string literal;  // normalised for the field's type
  Decimal decimal;      // packed and integer fields
  double floating = 0;  // FLOAT fields

  // AND stops at the first false term and OR at the first true one. The row must have a value for
  // each field the condition names, since row[field] is not range-checked.
  bool Eval(const std::vector<std::string>& row) const {
    switch (kind) {
      case kAnd:
        for (const auto& c : children)
          if (!c->Eval(row)) return false;
        return true;
      case kOr:
        for (const auto& c : children)
          if (c->Eval(row)) return true;
        return false;
      case kNot: return !children.front()->Eval(row);
      case kCompare: break;
    }
    const std::string& raw = row[field];
    if (op == Op::kLike || op == Op::kNotLike) {
      // Trailing blanks are dropped from the value here and from the pattern in Comparison, so
      // blank padding does not affect the match.
      bool m = Like(RightTrim(raw), literal);
      return op == Op::kLike ? m : !m;
    }
    int cmp;
    if (def->type == AbapType::kFloat) {
      // A stored value is what the repository accepted (inf included); an empty one is 0.
      double v = 0;
      if (raw.empty() || vxnumbers::ReadDouble(raw.c_str(), &v) != raw.size()) v = 0;
      cmp = v < floating ? -1 : v > floating ? 1 : 0;
    } else if (IsNumeric(def->type)) {
      Decimal v;
      Decimal::Parse(raw, &v);  // an empty value stays the initial value 0
      cmp = Decimal::Compare(v, decimal);
    } else {
      // The value gets the same normalisation as the literal got in Comparison. Text order then
      // works for padded types: NUM "9" and "10" of length 4 compare as "0009" and "0010", whereas
      // in a CHAR field "10" sorts before "9".
      std::string value = Normalise(*def, raw);
      cmp = value.compare(literal);
      cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
    }
    switch (op) {
      case Op::kEq: return cmp == 0;
      case Op::kNe: return cmp != 0;
      case Op::kLt: return cmp < 0;
      case Op::kGt: return cmp > 0;
      case Op::kLe: return cmp <= 0;
      case Op::kGe: return cmp >= 0;
      default: return false;
    }
  }

  // Text values compare in their stored form: NUM with leading zeros, DATE and TIME initial as
  // zeros, CHAR without trailing blanks, BYTE in upper-case hex.
  static std::string Normalise(const DictField& f, const std::string& v) {
    switch (f.type) {
      // With length 4, "42" becomes "0042" and an empty value "0000". The length test keeps the
      // unsigned subtraction from wrapping when the value is longer than the field.
      case AbapType::kNum: return std::string(f.length > v.size() ? f.length - v.size() : 0, '0') + v;
      case AbapType::kDate: return v.empty() ? "00000000" : v;
      case AbapType::kTime: return v.empty() ? "000000" : v;
      case AbapType::kByte: return Upper(v);
      default: return RightTrim(v);
    }
  }
};

namespace {

// One method for each level of precedence: Or calls And, And calls Factor, and Factor handles NOT,
// parentheses and single comparisons. So A OR B AND C is read as A OR (B AND C). pos_ only moves
// forward, and an error leaves by exception, which frees the nodes built so far.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const Structure& s) : tokens_(std::move(tokens)), s_(s) {}

  std::unique_ptr<Selection::Node> Run() {
    auto root = Or();
    // Or() stops at the first token it cannot use, such as a surplus ")" or a second condition
    // without AND, so leftover tokens are an error.
    if (pos_ < tokens_.size()) Fail("unexpected \"" + tokens_[pos_].text + "\"");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // At the end of the input there is no current token, so the error is reported on the line of
    // the last one.
    size_t line = pos_ < tokens_.size() ? tokens_[pos_].line : (tokens_.empty() ? 1 : tokens_.back().line);
    Refuse("selection line " + std::to_string(line) + ": " + what);
  }
  bool Word(const char* w) {
    // Moves on only when the keyword matches, so a caller can try one keyword after another.
    if (pos_ < tokens_.size() && tokens_[pos_].kind == Token::kWord && tokens_[pos_].text == w) {
      ++pos_;
      return true;
    }
    return false;
  }
  // The terms of one operator, or the single term itself when there is no operator.
  std::unique_ptr<Selection::Node> Terms(Selection::Node::Kind kind, const char* keyword,
                                         std::unique_ptr<Selection::Node> (Parser::*term)()) {
    auto first = (this->*term)();
    if (!Word(keyword)) return first;
    auto n = std::make_unique<Selection::Node>();
    n->kind = kind;
    n->children.push_back(std::move(first));
    do n->children.push_back((this->*term)());
    while (Word(keyword));
    return n;
  }
  std::unique_ptr<Selection::Node> Or() { return Terms(Selection::Node::kOr, "OR", &Parser::And); }
  std::unique_ptr<Selection::Node> And() { return Terms(Selection::Node::kAnd, "AND", &Parser::Factor); }
  std::unique_ptr<Selection::Node> Factor() {
    std::unique_ptr<Selection::Node> result;
    if (Word("NOT")) {
      // NOT applies to the next factor only: NOT A AND B means (NOT A) AND B. It counts as a level
      // because Factor calls itself here.
      Nest();
      result = std::make_unique<Selection::Node>();
      result->kind = Selection::Node::kNot;
      result->children.push_back(Factor());
      --depth_;
    } else if (pos_ < tokens_.size() && tokens_[pos_].kind == Token::kOpen) {
      Nest();
      ++pos_;
      result = Or();
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::kClose) Fail("a \")\" is missing");
      ++pos_;
      --depth_;
    } else {
      result = Comparison();
    }
    return result;
  }
  void Nest() {
    // The 65th open level is refused. The limit bounds the recursion of the parser and, as the
    // tree is no deeper than the nesting, that of evaluating and freeing it.
    if (++depth_ > kMaxNesting) Fail("the condition is nested too deeply");
  }
  std::unique_ptr<Selection::Node> Comparison() {
    if (pos_ >= tokens_.size()) Fail("a condition is missing");
    // The references f and o stay valid while pos_ moves on, because tokens_ does not change
    // during parsing.
    const Token& f = tokens_[pos_];
    if (f.kind != Token::kWord) Fail("a field name is expected, not \"" + f.text + "\"");
    auto it =
        std::find_if(s_.fields().begin(), s_.fields().end(), [&](const DictField& d) { return d.name == f.text; });
    if (it == s_.fields().end()) Fail("the table " + s_.name() + " has no field " + f.text);
    ++pos_;
    auto n = std::make_unique<Selection::Node>();
    n->field = static_cast<size_t>(it - s_.fields().begin());
    n->def = &*it;
    if (pos_ >= tokens_.size()) Fail("an operator is missing after " + f.text);
    const Token& o = tokens_[pos_];
    static const std::pair<const char*, Op> kOps[] = {
        {"=", Op::kEq},  {"EQ", Op::kEq}, {"<>", Op::kNe},    {"NE", Op::kNe}, {"<", Op::kLt},
        {"LT", Op::kLt}, {">", Op::kGt},  {"GT", Op::kGt},    {"<=", Op::kLe}, {"LE", Op::kLe},
        {">=", Op::kGe}, {"GE", Op::kGe}, {"LIKE", Op::kLike}};
    bool found = false;
    // NOT LIKE takes two tokens and so cannot stand in the table of operators.
    if (o.kind == Token::kWord && o.text == "NOT") {
      ++pos_;
      if (!Word("LIKE")) Fail("NOT after a field must be followed by LIKE");
      n->op = Op::kNotLike;
      found = true;
    } else if (o.kind == Token::kSymbol || o.kind == Token::kWord) {
      // Tokens are compared whole, so the order of the table does not matter: "<" cannot be taken
      // for "<=".
      for (const auto& k : kOps)
        if (o.text == k.first) {
          n->op = k.second;
          found = true;
          ++pos_;
          break;
        }
    }
    if (!found) Fail("unknown operator \"" + o.text + "\" after " + f.text);
    if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::kLiteral)
      Fail("a quoted literal is expected after the operator on " + f.text);
    std::string literal = tokens_[pos_++].text;
    if (n->op == Op::kLike || n->op == Op::kNotLike) {
      if (!IsCharacterLike(it->type)) Fail("LIKE needs a character field, and " + f.text + " is not one");
      n->literal = RightTrim(literal);
    } else if (IsNumeric(it->type)) {
      // The field's own rules: digits and decimals a packed field holds, an integer's range.
      std::string why = CheckValue(*it, literal);
      // Parsing stores the value in the member that Eval reads for this type, floating for FLOAT
      // and decimal for the rest. If both checks fail, the message of CheckValue is the one
      // reported.
      const bool parsed =
          it->type == AbapType::kFloat ? ParseFloat(literal, &n->floating) : Decimal::Parse(literal, &n->decimal);
      if (why.empty() && !parsed) why = "is not a number";
      if (!why.empty()) Fail("'" + literal + "' " + why + " for " + f.text);
    } else {
      // CHAR literals are taken without a check; the other text types must hold a value valid for
      // the field.
      std::string why = it->type == AbapType::kChar ? "" : CheckValue(*it, literal);
      if (!why.empty()) Fail("'" + literal + "' " + why + " for " + f.text);
      n->literal = Selection::Node::Normalise(*it, literal);
    }
    return n;
  }

  std::vector<Token> tokens_;
  const Structure& s_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Selection::Selection(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// The move operations and the destructor are defined here because destroying the unique_ptr needs
// the complete Node, which only this file has.
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;
Selection::~Selection() = default;

Selection Selection::Parse(const std::vector<std::string>& lines, const Structure& structure) {
  std::vector<Token> tokens = Tokenize(lines);
  // No tokens, as with no lines or only blank ones, means no condition: the root stays null and
  // Matches accepts each row.
  if (tokens.empty()) return Selection(nullptr);
  return Selection(Parser(std::move(tokens), structure).Run());
}

bool Selection::Matches(const std::vector<std::string>& row) const { return !root_ || root_->Eval(row); }

}  // namespace vxsandbox
