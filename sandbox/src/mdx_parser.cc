// The MDX subset's lexer and recursive-descent parser. Every refusal names the offset of the
// token at fault; nesting is bounded so that no statement can exhaust the stack.
#include <vxsandbox/mdx.h>

#include <cctype>

namespace vxsandbox {

namespace {

constexpr int kMaxDepth = 64;

enum class Tok { kEnd, kWord, kName, kNumber, kLBrace, kRBrace, kLParen, kRParen, kComma, kDot, kSemicolon };

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // a word upper-cased as written, a name without its brackets
  size_t offset = 0;
};

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/';
}

std::string Printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("\"") + c + "\"";
  static const char* hex = "0123456789ABCDEF";
  return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
}

std::vector<Token> Lex(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    Token t;
    t.offset = i;
    switch (c) {
      case '{': t.kind = Tok::kLBrace; break;
      case '}': t.kind = Tok::kRBrace; break;
      case '(': t.kind = Tok::kLParen; break;
      case ')': t.kind = Tok::kRParen; break;
      case ',': t.kind = Tok::kComma; break;
      case '.': t.kind = Tok::kDot; break;
      case ';': t.kind = Tok::kSemicolon; break;
      default: break;
    }
    if (t.kind != Tok::kEnd) {
      ++i;
    } else if (c == '[') {
      t.kind = Tok::kName;
      size_t j = i + 1;
      for (;;) {
        if (j >= text.size()) throw MdxError(MdxError::Kind::kSyntax, i, "the name opened here is not closed by ]");
        if (text[j] == ']') {
          if (j + 1 < text.size() && text[j + 1] == ']') {
            t.text += ']';
            j += 2;
            continue;
          }
          break;
        }
        t.text += text[j++];
      }
      if (t.text.empty()) throw MdxError(MdxError::Kind::kSyntax, i, "a name in brackets must not be empty");
      i = j + 1;
    } else if (IsWordChar(c)) {
      size_t j = i;
      bool digits = true;
      for (; j < text.size() && IsWordChar(text[j]); ++j)
        digits = digits && std::isdigit(static_cast<unsigned char>(text[j]));
      t.kind = digits ? Tok::kNumber : Tok::kWord;
      t.text = Upper(text.substr(i, j - i));
      i = j;
    } else {
      throw MdxError(MdxError::Kind::kSyntax, i, "unexpected character " + Printable(c));
    }
    tokens.push_back(std::move(t));
  }
  Token end;
  end.offset = text.size();
  tokens.push_back(end);
  return tokens;
}

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::kEnd: return "the end of the statement";
    case Tok::kName: return "[" + t.text + "]";
    default: return t.text.empty() ? "\"" + std::string(1, "    {}(),.;"[static_cast<int>(t.kind)]) + "\"" : t.text;
  }
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  MdxQuery Query() {
    MdxQuery q;
    if (Peek().kind == Tok::kEnd) throw Error(Peek(), "the statement is empty");
    ExpectWord("SELECT");
    for (;;) {
      q.axes.push_back(Axis());
      if (!Accept(Tok::kComma)) break;
    }
    ExpectWord("FROM");
    q.cube = Name("a cube name");
    if (AcceptWord("WHERE")) {
      q.hasSlicer = true;
      q.slicerOffset = Peek().offset;
      if (Accept(Tok::kLParen)) {
        for (;;) {
          q.slicer.push_back(Name("a member"));
          if (!Accept(Tok::kComma)) break;
        }
        Expect(Tok::kRParen, ")");
      } else {
        q.slicer.push_back(Name("a member or a tuple"));
      }
    }
    Accept(Tok::kSemicolon);
    if (Peek().kind != Tok::kEnd) throw Error(Peek(), "the end of the statement expected, found " + Describe(Peek()));
    OrderAxes(q);
    return q;
  }

 private:
  MdxAxis Axis() {
    MdxAxis a;
    a.offset = Peek().offset;
    if (AcceptWord("NON")) {
      ExpectWord("EMPTY");
      a.nonEmpty = true;
    }
    a.set = Set(0);
    ExpectWord("ON");
    const Token& t = Peek();
    if (AcceptWord("COLUMNS"))
      a.number = 0;
    else if (AcceptWord("ROWS"))
      a.number = 1;
    else if (AcceptWord("PAGES"))
      a.number = 2;
    else if (t.kind == Tok::kNumber)
      a.number = AxisNumber(Next());
    else if (AcceptWord("AXIS")) {
      Expect(Tok::kLParen, "(");
      if (Peek().kind != Tok::kNumber) throw Error(Peek(), "an axis number expected, found " + Describe(Peek()));
      a.number = AxisNumber(Next());
      Expect(Tok::kRParen, ")");
    } else {
      throw Error(t, "an axis (COLUMNS, ROWS, PAGES or AXIS(n)) expected, found " + Describe(t));
    }
    return a;
  }

  int AxisNumber(const Token& t) {
    if (t.text.size() > 1 || t.text[0] - '0' >= kMdxMaxAxes)
      throw Error(t, "axis " + t.text + " is beyond the last axis AXIS(2)");
    return t.text[0] - '0';
  }

  void OrderAxes(MdxQuery& q) {
    std::vector<MdxAxis> ordered(q.axes.size());
    std::vector<bool> seen(kMdxMaxAxes, false);
    for (MdxAxis& a : q.axes) {
      if (seen[static_cast<size_t>(a.number)])
        throw MdxError(MdxError::Kind::kSyntax, a.offset, "axis " + std::to_string(a.number) + " is given twice");
      seen[static_cast<size_t>(a.number)] = true;
    }
    for (MdxAxis& a : q.axes) {
      if (static_cast<size_t>(a.number) >= q.axes.size())
        throw MdxError(MdxError::Kind::kSyntax, a.offset,
                       "axis " + std::to_string(a.number) + " is given without axis " + std::to_string(a.number - 1));
      ordered[static_cast<size_t>(a.number)] = std::move(a);
    }
    q.axes = std::move(ordered);
  }

  MdxSet Set(int depth) {
    if (depth > kMaxDepth) throw Error(Peek(), "sets are nested deeper than 64 levels");
    MdxSet s;
    s.offset = Peek().offset;
    if (Accept(Tok::kLBrace)) {
      s.kind = MdxSet::Kind::kBraces;
      if (Accept(Tok::kRBrace)) return s;
      for (;;) {
        s.items.push_back(Item(depth + 1));
        if (!Accept(Tok::kComma)) break;
      }
      Expect(Tok::kRBrace, "}");
      return s;
    }
    if (AcceptWord("CROSSJOIN")) {
      s.kind = MdxSet::Kind::kCrossjoin;
      Expect(Tok::kLParen, "(");
      s.items.push_back(Set(depth + 1));
      Expect(Tok::kComma, ",");
      s.items.push_back(Set(depth + 1));
      Expect(Tok::kRParen, ")");
      return s;
    }
    if (Peek().kind == Tok::kLParen) {
      s = Tuple();
      return s;
    }
    if (Peek().kind != Tok::kName && Peek().kind != Tok::kWord && Peek().kind != Tok::kNumber)
      throw Error(Peek(), "a set expected, found " + Describe(Peek()));
    return NameSet();
  }

  MdxSet Item(int depth) {
    if (Peek().kind == Tok::kLParen) return Tuple();
    return Set(depth);
  }

  MdxSet Tuple() {
    MdxSet s;
    s.kind = MdxSet::Kind::kTuple;
    s.offset = Next().offset;
    for (;;) {
      s.names.push_back(Name("a member"));
      if (!Accept(Tok::kComma)) break;
    }
    Expect(Tok::kRParen, ")");
    return s;
  }

  // A name, optionally followed by .MEMBERS or .CHILDREN.
  MdxSet NameSet() {
    MdxSet s;
    s.offset = Peek().offset;
    s.kind = MdxSet::Kind::kMember;
    MdxName name;
    name.offset = Peek().offset;
    name.parts.push_back(Part("a member"));
    while (Accept(Tok::kDot)) {
      const Token& t = Peek();
      if (t.kind == Tok::kWord && (t.text == "MEMBERS" || t.text == "CHILDREN")) {
        s.kind = t.text == "MEMBERS" ? MdxSet::Kind::kMembers : MdxSet::Kind::kChildren;
        Next();
        break;
      }
      name.parts.push_back(Part("a name"));
    }
    s.names.push_back(std::move(name));
    return s;
  }

  MdxName Name(const char* what) {
    MdxName name;
    name.offset = Peek().offset;
    name.parts.push_back(Part(what));
    while (Accept(Tok::kDot)) name.parts.push_back(Part("a name"));
    return name;
  }

  std::string Part(const char* what) {
    const Token& t = Peek();
    if (t.kind != Tok::kName && t.kind != Tok::kWord && t.kind != Tok::kNumber)
      throw Error(t, std::string(what) + " expected, found " + Describe(t));
    return Next().text;
  }

  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    Next();
    return true;
  }
  bool AcceptWord(const char* word) {
    if (Peek().kind != Tok::kWord || Peek().text != word) return false;
    Next();
    return true;
  }
  void Expect(Tok kind, const char* text) {
    if (!Accept(kind)) throw Error(Peek(), std::string(text) + " expected, found " + Describe(Peek()));
  }
  void ExpectWord(const char* word) {
    if (!AcceptWord(word)) throw Error(Peek(), std::string(word) + " expected, found " + Describe(Peek()));
  }
  static MdxError Error(const Token& t, const std::string& detail) {
    return MdxError(MdxError::Kind::kSyntax, t.offset, detail);
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

std::string MdxName::Text() const {
  std::string text;
  for (const std::string& p : parts) {
    if (!text.empty()) text += '.';
    text += '[' + p + ']';
  }
  return text;
}

MdxQuery ParseMdx(std::string_view text) {
  if (text.size() > kMdxMaxText)
    throw MdxError(MdxError::Kind::kSyntax, kMdxMaxText, "the statement is longer than 65536 characters");
  return Parser(Lex(text)).Query();
}

}  // namespace vxsandbox
