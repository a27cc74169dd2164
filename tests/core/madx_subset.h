// A strict reader of the part of the MAD-X input language that ZAN's export writes, for tests:
// it accepts only well-formed statements of that part and reports everything else, evaluates
// the expressions, and expands the beam line that "use" selects, the way MAD-X does (a
// reflected line runs backwards; its elements are not turned round).
//
// Accepted, separated by ";" ("!" starts a comment that ends with the line):
//   name = expression                                  (expressions: numbers, variables,
//                                                       + - * /, parentheses, atan)
//   name : class [, attribute = value]...             (classes and attributes of kAttributes)
//   name : line=(member, ...)                          (member: [-]name, n*name, n*(member))
//   beam, particle = electron, energy = value
//   use, sequence = name
//   select, flag=twiss, clear
//   select, flag=twiss, column= name, ...
//   twiss, sequence=name, file=name
//   stop
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zan::testing {

// A multipole's knl list has a vector of its own; the other attributes hold one number each. Only
// attributes the statement gave are in the map, so an absent key means not given rather than zero.
struct MadxElement {
  std::string type;
  std::map<std::string, double> attributes;
  std::vector<double> knl;
};

// Everything one input defines, filled by ParseMadx. Expand adds to the same errors, so a caller
// must look at them again after expanding: a member that is defined nowhere shows up only then.
struct MadxInput {
  std::map<std::string, double> variables{{"pi", 3.141592653589793}};  // predefined there
  std::map<std::string, MadxElement> elements;
  std::map<std::string, std::string> lines;  // name -> member list text
  std::string beamParticle;
  double beamEnergy = 0.0;
  std::string used;  // the sequence of "use"
  std::string twissSequence;
  bool stopped = false;
  std::vector<std::string> errors;

  // The element names along the used line, each expansion checked for defined names.
  std::vector<std::string> Expand(const std::string& name, int depth = 0);

 private:
  void ExpandMembers(std::string_view members, bool reflect, int depth,
                     std::vector<std::string>& out);
};

// Errors do not end the reading: each is noted with its statement and the next statement is read,
// so one pass can report several. Line members and the names in use and twiss are stored without
// checking that they exist.
MadxInput ParseMadx(std::string_view text);

// ---------------------------------------------------------------------------------------------

namespace madx_detail {

// An empty set still makes a class known, but an attribute given to it is then an error: a marker
// with l = 1 is refused.
inline const std::map<std::string, std::set<std::string>>& Attributes() {
  static const std::map<std::string, std::set<std::string>> kAttributes = {
      {"drift", {"l"}},
      {"marker", {}},
      {"quadrupole", {"l", "k1"}},
      {"sbend", {"l", "angle", "k1", "e1", "e2", "hgap", "fint", "fintx", "k2"}},
      {"sextupole", {"l", "k2"}},
      {"multipole", {"knl"}},
      {"monitor", {}},
      {"hkicker", {}},
      {"vkicker", {}},
  };
  return kAttributes;
}

inline std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

inline bool IsName(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  }
  return true;
}

// Splits at commas outside parentheses and braces.
inline std::vector<std::string> SplitTop(std::string_view s) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(' || s[i] == '{') ++depth;
    if (s[i] == ')' || s[i] == '}') --depth;
    if (s[i] == ',' && depth == 0) {
      parts.push_back(Trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last part is added even when it is empty, so the result has at least one entry and callers
  // may use parts[0] without a check. The member list d, 2*(b, c), -s gives d, 2*(b, c) and -s.
  parts.push_back(Trim(s.substr(start)));
  return parts;
}

// Recursive descent over + - * / ( ) unary signs, numbers, variables and atan(x).
class Evaluator {
 public:
  Evaluator(std::string_view text, const std::map<std::string, double>& variables)
      : s_(text), vars_(variables) {}
  // Text left after a complete sum is an error, so 2 3 fails although 2 alone is fine. The value
  // is set even on failure; only the return tells whether it counts.
  bool Run(double& value) {
    value = Sum();
    Skip();
    return ok_ && pos_ == s_.size();
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool Eat(char c) {
    Skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  double Sum() {
    double v = Product();
    // The loop makes operators of one rank group from the left: 8 - 3 - 2 is 3, not 7.
    for (;;) {
      if (Eat('+')) v += Product();
      else if (Eat('-')) v -= Product();
      else return v;
    }
  }
  double Product() {
    double v = Factor();
    for (;;) {
      if (Eat('*')) v *= Factor();
      else if (Eat('/')) v /= Factor();
      else return v;
    }
  }
  double Factor() {
    if (Eat('-')) return -Factor();
    if (Eat('+')) return Factor();
    if (Eat('(')) {
      const double v = Sum();
      if (!Eat(')')) ok_ = false;
      return v;
    }
    Skip();
    const size_t start = pos_;
    if (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) {
      // strtod needs a terminated string, which a view into the statement need not be; the copy
      // provides one. It also takes an exponent, so the minus of 1e-3 is not read as a
      // subtraction.
      const std::string rest(s_.substr(pos_));
      char* end = nullptr;
      const double v = std::strtod(rest.c_str(), &end);
      pos_ += static_cast<size_t>(end - rest.c_str());
      if (end == rest.c_str()) ok_ = false;
      return v;
    }
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                s_[pos_] == '_' || s_[pos_] == '.')) {
      ++pos_;
    }
    const std::string name(s_.substr(start, pos_ - start));
    if (name == "atan" && Eat('(')) {
      const double v = std::atan(Sum());
      if (!Eat(')')) ok_ = false;
      return v;
    }
    const auto it = vars_.find(name);
    if (name.empty() || it == vars_.end()) {
      ok_ = false;
      return 0.0;
    }
    return it->second;
  }

  std::string_view s_;
  const std::map<std::string, double>& vars_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// "key = value" with the key and value trimmed; false without "=".
inline bool KeyValue(std::string_view part, std::string& key, std::string& value) {
  const size_t eq = part.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(part.substr(0, eq));
  value = Trim(part.substr(eq + 1));
  return true;
}

}  // namespace madx_detail

inline MadxInput ParseMadx(std::string_view text) {
  using namespace madx_detail;
  MadxInput in;
  std::string clean;  // comments removed, line breaks as blanks
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '!') {
      while (i < text.size() && text[i] != '\n') ++i;
      // A blank stands in for the comment, so the words on either side of it do not run together.
      // The skip stops on the line feed and the loop's own step passes it.
      clean += ' ';
    } else {
      clean += (text[i] == '\r' || text[i] == '\n' || text[i] == '\t') ? ' ' : text[i];
    }
  }
  auto fail = [&](const std::string& what, std::string_view statement) {
    in.errors.push_back(what + ": " + std::string(statement));
  };
  // Expressions are worked out at once with the variables known at that point, so assigning a
  // variable again later does not alter values already stored.
  auto evaluate = [&](std::string_view expr, std::string_view statement, double& value) {
    Evaluator e(expr, in.variables);
    if (!e.Run(value)) fail("bad expression '" + std::string(expr) + "'", statement);
  };
  auto defined = [&](const std::string& name) {
    return in.elements.count(name) > 0 || in.lines.count(name) > 0;
  };

  size_t start = 0;
  // stopped is tested first, so nothing after the stop statement is read. Only text closed by a
  // semicolon gets into the loop, and an empty statement, as between two semicolons, falls through
  // to the last branch as an error.
  for (size_t end; !in.stopped && (end = clean.find(';', start)) != std::string::npos;
       start = end + 1) {
    const std::string st = Trim(std::string_view(clean).substr(start, end - start));
    const std::vector<std::string> parts = SplitTop(st);
    const size_t colon = st.find(':');
    std::string key, value;
    if (st == "stop") {
      in.stopped = true;
    } else if (parts[0] == "beam") {
      // The particle is compared as text, blanks included: particle=electron would be refused.
      if (parts.size() != 3 || parts[1] != "particle = electron" ||
          !KeyValue(parts[2], key, value) || key != "energy") {
        fail("bad beam", st);
      } else {
        in.beamParticle = "electron";
        evaluate(value, st, in.beamEnergy);
      }
    } else if (parts[0] == "use") {
      if (parts.size() != 2 || !KeyValue(parts[1], key, value) || key != "sequence") {
        fail("bad use", st);
      }
      in.used = value;
    } else if (parts[0] == "select") {
      if (parts.size() < 3 || parts[1] != "flag=twiss" ||
          (parts[2] != "clear" && !parts[2].starts_with("column="))) {
        fail("bad select", st);
      }
    } else if (parts[0] == "twiss") {
      if (parts.size() != 3 || !KeyValue(parts[1], key, value) || key != "sequence" ||
          !parts[2].starts_with("file=")) {
        fail("bad twiss", st);
      }
      in.twissSequence = value;
    } else if (colon != std::string::npos) {
      // This branch comes before the assignment, so x := 3 lands here and is refused as the
      // unknown class '= 3'.
      const std::string name = Trim(std::string_view(st).substr(0, colon));
      const std::vector<std::string> body = SplitTop(std::string_view(st).substr(colon + 1));
      if (!IsName(name)) fail("bad name", st);
      if (defined(name)) fail("redefined " + name, st);
      if (body[0].starts_with("line=(") && body[0].ends_with(")")) {
        // The members are taken from the whole statement, not from body[0], so that text after the
        // closing parenthesis is noticed: line=(a), b fails the check for the final parenthesis.
        std::string members = std::string(std::string_view(st).substr(colon + 1));
        members = Trim(members);
        if (!members.starts_with("line=(") || !members.ends_with(")")) fail("bad line", st);
        // The opening line=( is 6 characters and the final parenthesis one more, hence 7: line=(a,
        // b) has 11, which leaves the 4 of the member list.
        in.lines[name] = members.substr(6, members.size() - 7);
        continue;
      }
      const auto cls = Attributes().find(body[0]);
      if (cls == Attributes().end()) {
        fail("unknown class '" + body[0] + "'", st);
        continue;
      }
      MadxElement element{body[0], {}, {}};
      for (size_t i = 1; i < body.size(); ++i) {
        if (!KeyValue(body[i], key, value) || cls->second.count(key) == 0) {
          fail("bad attribute '" + body[i] + "'", st);
          continue;
        }
        // knl is never put in the attributes map, so a filled vector is what shows that it was
        // given before.
        if (element.attributes.count(key) || (key == "knl" && !element.knl.empty())) {
          fail("attribute given twice '" + key + "'", st);
        }
        if (key == "knl") {
          if (!value.starts_with("{") || !value.ends_with("}")) fail("bad knl", st);
          for (const std::string& c : SplitTop(std::string_view(value).substr(1, value.size() - 2))) {
            double v = 0.0;
            evaluate(c, st, v);
            element.knl.push_back(v);
          }
        } else {
          evaluate(value, st, element.attributes[key]);
        }
      }
      in.elements[name] = element;
    } else if (KeyValue(st, key, value) && IsName(key)) {
      evaluate(value, st, in.variables[key]);
    } else {
      fail("not a statement", st);
    }
  }
  if (!in.stopped && !Trim(std::string_view(clean).substr(start)).empty()) {
    fail("text after the last statement", std::string_view(clean).substr(start));
  }
  return in;
}

inline std::vector<std::string> MadxInput::Expand(const std::string& name, int depth) {
  std::vector<std::string> out;
  const auto line = lines.find(name);
  if (line == lines.end()) {
    errors.push_back("no line " + name);
    return out;
  }
  ExpandMembers(line->second, false, depth, out);
  return out;
}

// Walks the members depth first and appends element names to out. reflect is the direction handed
// down from outside: it reverses the order here, and a minus flips it for what lies inside that
// member. With c = (d, 2*(b), -s) and s = (d, q), c reflected starts with -s, whose two
// reflections cancel, and gives d q b b d.
inline void MadxInput::ExpandMembers(std::string_view members, bool reflect, int depth,
                                     std::vector<std::string>& out) {
  using namespace madx_detail;
  // Groups and named lines both add one level, so a line that contains itself meets this limit
  // instead of exhausting the stack.
  if (depth > 50) {
    errors.push_back("lines nested too deep");
    return;
  }
  std::vector<std::string> parts = SplitTop(members);
  if (reflect) std::reverse(parts.begin(), parts.end());
  for (std::string member : parts) {
    int count = 1;
    const size_t star = member.find('*');
    // Only a star before any parenthesis repeats this member; in -(2*b) it belongs to the group
    // inside. With no parenthesis find gives npos, which is larger than any position.
    if (star != std::string::npos && star < member.find('(')) {
      count = std::atoi(member.substr(0, star).c_str());
      // atoi stops at the first character that is not a digit, so 2x would pass as 2; the digit
      // check reports it. A sign must follow the count: -2*b is an error, 2*-b is read.
      if (count < 1 || member.substr(0, star).find_first_not_of("0123456789") != std::string::npos) {
        errors.push_back("bad repetition " + member);
      }
      member = Trim(member.substr(star + 1));
    }
    bool reversed = reflect;
    if (member.starts_with("-")) {
      reversed = !reversed;
      member = Trim(member.substr(1));
    }
    for (int c = 0; c < count; ++c) {
      if (member.starts_with("(") && member.ends_with(")")) {
        ExpandMembers(std::string_view(member).substr(1, member.size() - 2), reversed, depth + 1,
                      out);
      } else if (elements.count(member)) {
        out.push_back(member);  // elements are not turned round in a reflected line
      } else if (lines.count(member)) {
        std::vector<std::string> sub;
        ExpandMembers(lines[member], reversed, depth + 1, sub);
        out.insert(out.end(), sub.begin(), sub.end());
      } else {
        errors.push_back("undefined member " + member);
      }
    }
  }
}

}  // namespace zan::testing
