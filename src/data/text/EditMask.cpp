/*
 * Parses a mask once into a list of positions, then treats shown text purely by index against that
 * list: character n of the text belongs to position n. That only works while the text has one
 * character per position, so the editing methods normalize the caller's state first, directly or
 * through clearSelection. A field's text enters through fit, is changed key by key, and leaves
 * through value, which turns blanks into spaces. The mask itself does not change after
 * construction; text, cursor and selection live in the State passed in.
 */
#include "data/text/EditMask.h"

#include "data/text/Errors.h"
#include "data/text/RegionalSettings.h"

#include <algorithm>

// The date and time separators are read here and stored as literals, so a mask keeps the ones in
// force when it was built.
EditMask::EditMask(const QString& mask) {
    const auto& rs = RegionalSettings::current();
    // "<>" ends a case change; ">" and "<" turn what follows to upper or lower case.
    Case charCase = Case::Keep;
    qsizetype i = 0;
    const qsizetype n = mask.size();
    for (; i < n; ++i) {
        const QChar c = mask[i];
        if (c == u';')
            break;
        Position p;
        p.charCase = charCase;
        switch (c.unicode()) {
        case u'!': m_leadingBlanks = true; continue;
        case u'>': charCase = Case::Upper; continue;
        case u'<':
            if (i + 1 < n && mask[i + 1] == u'>') {
                charCase = Case::Keep;
                // Steps over the ">" of "<>"; read on its own in the next round it would switch to
                // upper case.
                ++i;
            } else {
                charCase = Case::Lower;
            }
            continue;
        case u'\\':
            if (i + 1 >= n)
                continue;
            // Taking the next character here keeps it out of the tests above, so an escaped ";"
            // does not end the positions: "\(99\)" gives a literal, two digits and a literal.
            p.literal = mask[++i];
            break;
        case u'0': p.kind = Kind::Digit, p.required = true; break;
        case u'9': p.kind = Kind::Digit; break;
        case u'#': p.kind = Kind::DigitOrSign; break;
        case u'L': p.kind = Kind::Letter, p.required = true; break;
        case u'l': p.kind = Kind::Letter; break;
        case u'A': p.kind = Kind::AlphaNumeric, p.required = true; break;
        case u'a': p.kind = Kind::AlphaNumeric; break;
        case u'C': p.kind = Kind::Any, p.required = true; break;
        case u'c': p.kind = Kind::Any; break;
        case u'/': p.literal = rs.dateSeparator(); break;
        case u':': p.literal = rs.timeSeparator(); break;
        default: p.literal = c; break;
        }
        m_positions.push_back(p);
    }
    // The save flag, then the blank character.
    if (i < n) {
        ++i;
        // An empty flag keeps the default: "99;;*" still saves literals and takes "*" as its
        // blank.
        if (i < n && mask[i] != u';')
            m_saveLiterals = mask[i] != u'0';
        while (i < n && mask[i] != u';')
            ++i;
        if (i + 1 < n)
            m_blank = mask[i + 1];
    }
}

bool EditMask::isLiteral(int pos) const {
    return pos >= 0 && pos < length() && m_positions[pos].kind == Kind::Literal;
}

bool EditMask::isRequired(int pos) const {
    return pos >= 0 && pos < length() && m_positions[pos].required;
}

QChar EditMask::literalChar(int pos) const {
    return isLiteral(pos) ? m_positions[pos].literal : QChar();
}

// Digits are 0 to 9 only, while letters are those of any alphabet. A literal accepts nothing, so
// typing cannot overwrite it.
bool EditMask::accepts(int pos, QChar c) const {
    if (pos < 0 || pos >= length())
        return false;
    const bool digit = c >= u'0' && c <= u'9';
    switch (m_positions[pos].kind) {
    case Kind::Literal: return false;
    case Kind::Digit: return digit;
    case Kind::DigitOrSign: return digit || c == u'+' || c == u'-';
    case Kind::Letter: return c.isLetter();
    case Kind::AlphaNumeric: return c.isLetterOrNumber();
    case Kind::Any: return c.isPrint();
    }
    return false;
}

QString EditMask::emptyText() const {
    QString s;
    s.reserve(length());
    for (const Position& p : m_positions)
        s += p.kind == Kind::Literal ? p.literal : m_blank;
    return s;
}

// With the mask "!99/99/00;1;_" and "/" as separator, "1/3/88" is cut into "1", "3" and "88" and
// becomes "_1/_3/88"; without the "!" it would be "1_/3_/88".
QString EditMask::fit(const QString& text) const {
    QString out = emptyText();
    QString rest = text;
    int pos = 0;
    while (pos < length()) {
        // The section of editable positions from `pos` up to the next literal (or the end).
        int end = pos;
        while (end < length() && !isLiteral(end))
            ++end;
        QString piece;
        if (end < length()) {
            // The search is for the character the mask shows, so the text must use the same
            // separator. When it is not found, this section takes all that is left and the later
            // ones stay blank.
            const qsizetype cut = rest.indexOf(m_positions[end].literal);
            if (cut >= 0) {
                piece = rest.left(cut);
                rest = rest.mid(cut + 1);
            } else {
                piece = rest;
                rest.clear();
            }
        } else {
            piece = rest; // the last section takes all the rest
        }
        const int size = end - pos;
        // A piece too long loses its start under "!" and its end otherwise, which keeps the writes
        // below inside the section.
        if (piece.size() > size)
            piece = m_leadingBlanks ? piece.right(size) : piece.left(size);
        const int offset = m_leadingBlanks ? size - int(piece.size()) : 0;
        for (int k = 0; k < piece.size(); ++k)
            out[pos + offset + k] = piece[k] == u' ' ? m_blank : piece[k];
        pos = end + 1; // past the literal
    }
    return out;
}

// A space counts as blank beside the blank character, and so does a position past the text's end,
// so callers may pass text shorter than the mask.
bool EditMask::isBlankAt(const QString& shown, int pos) const {
    if (pos >= shown.size())
        return true;
    const QChar c = shown[pos];
    return c == m_blank || c == u' ';
}

QString EditMask::value(const QString& shown) const {
    QString out;
    bool anyFilled = false;
    for (int pos = 0; pos < length(); ++pos) {
        if (isLiteral(pos)) {
            if (m_saveLiterals)
                out += m_positions[pos].literal;
        } else if (isBlankAt(shown, pos)) {
            // The space holds the place, so later characters keep their positions: "_1/_3/88"
            // gives " 1/ 3/88" when literals are saved.
            out += u' ';
        } else {
            out += shown[pos];
            anyFilled = true;
        }
    }
    // Literals alone do not count as input, so an untouched date gives an empty text rather than
    // its separators.
    return anyFilled ? out : QString();
}

QString EditMask::withOptionalBlanks(const QString& shown) const {
    if (firstMissingRequired(shown) < 0)
        return shown;
    QString typed;
    int required = 0;
    for (int pos = 0; pos < length(); ++pos) {
        if (isLiteral(pos))
            continue;
        required += m_positions[pos].required ? 1 : 0;
        if (!isBlankAt(shown, pos))
            typed += shown[pos];
    }
    // Too few characters for the required positions however they are laid out, so the text stays
    // as it was typed.
    if (typed.size() < required)
        return shown;
    // In "!\(99\)90000-0000" eight positions are required, so ten digits leave two to spare: they
    // go to the first two optional places, and the third is passed over.
    qsizetype spare = typed.size() - required;
    QString out = emptyText();
    qsizetype next = 0;
    for (int pos = 0; pos < length() && next < typed.size(); ++pos) {
        if (isLiteral(pos))
            continue;
        if (!m_positions[pos].required) {
            if (spare == 0)
                continue;
            --spare;
        }
        // A character that moves to a position of another kind may not fit there; the whole new
        // layout is then dropped, not half applied.
        if (!accepts(pos, typed[next]))
            return shown;
        out[pos] = typed[next++];
    }
    return out;
}

int EditMask::firstMissingRequired(const QString& shown) const {
    for (int pos = 0; pos < length(); ++pos)
        if (m_positions[pos].required && isBlankAt(shown, pos))
            return pos;
    return -1;
}

void EditMask::validate(const QString& shown) const {
    if (firstMissingRequired(shown) >= 0)
        throw ConversionError(
            QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
}

// A negative position counts as 0, and a result equal to length() is no valid index, so callers
// test it before using it.
int EditMask::nextEditable(int pos) const {
    pos = std::max(pos, 0);
    while (pos < length() && isLiteral(pos))
        ++pos;
    return std::min(pos, length());
}

int EditMask::prevEditable(int pos) const {
    pos = std::min(pos, length()) - 1;
    while (pos >= 0 && isLiteral(pos))
        --pos;
    return pos;
}

// Text of the wrong length is cut, or completed from the empty mask so that the added part has its
// literals.
void EditMask::normalize(State& state) const {
    if (state.text.size() != length()) {
        const QString empty = emptyText();
        QString text = state.text.left(length());
        for (int pos = int(text.size()); pos < length(); ++pos)
            text += empty[pos];
        state.text = text;
    }
    state.cursor = std::clamp(state.cursor, 0, length());
    state.selStart = std::clamp(state.selStart, 0, length());
    // The length is limited after the start, since the room left depends on the corrected start.
    state.selLength = std::clamp(state.selLength, 0, length() - state.selStart);
}

// Literals inside the range stay, so clearing a whole date leaves its separators standing.
void EditMask::blankRange(QString& text, int start, int count) const {
    for (int pos = start; pos < start + count && pos < length(); ++pos)
        if (!isLiteral(pos))
            text[pos] = m_blank;
}

bool EditMask::clearSelection(State& state) const {
    normalize(state);
    if (state.selLength == 0)
        return false;
    blankRange(state.text, state.selStart, state.selLength);
    state.cursor = state.selStart;
    state.selLength = 0;
    return true;
}

bool EditMask::typeChar(State& state, QChar c) const {
    normalize(state);
    // The work is done on a copy, so a refused key does not lose the selection that clearSelection
    // removes here.
    State s = state;
    clearSelection(s);
    const int pos = nextEditable(s.cursor);
    if (pos < length() && accepts(pos, c)) {
        QChar typed = c;
        if (m_positions[pos].charCase == Case::Upper)
            typed = c.toUpper();
        else if (m_positions[pos].charCase == Case::Lower)
            typed = c.toLower();
        s.text[pos] = typed;
        // Moves past any literals that follow, so the cursor is ready for the next character.
        s.cursor = nextEditable(pos + 1);
        state = s;
        return true;
    }
    // The literal the cursor has just skipped takes its own character: typing "15/03/88" into
    // a date, the cursor stands past the first "/" after "15", and the "/" typed then is that
    // one, not the next. So too typing "12345-678" into a postcode.
    for (int pos = prevEditable(s.cursor) + 1; pos < s.cursor; ++pos) {
        if (m_positions[pos].literal == c) {
            state = s;
            return true;
        }
    }
    // Otherwise a literal's own character jumps past the next literal; under "!" the digits
    // typed so far in the section it ends go to the section's end, blanks before them ("9:30"
    // in a time is 09:30).
    int lit = s.cursor;
    // Reached only when the position refused the character, so a "-" that a sign position accepts
    // is typed there and does not jump.
    while (lit < length() && !isLiteral(lit))
        ++lit;
    if (lit < length() && m_positions[lit].literal == c) {
        if (m_leadingBlanks)
            alignSectionEnd(s.text, lit);
        s.cursor = nextEditable(lit + 1);
        state = s;
        return true;
    }
    return false;
}

// Only the blanks at the section's end are closed up; one between two characters moves along with
// them. "9_:__" becomes "_9:__", a shift of one.
void EditMask::alignSectionEnd(QString& text, int end) const {
    int start = end;
    while (start > 0 && !isLiteral(start - 1))
        --start;
    int filled = end;
    while (filled > start && isBlankAt(text, filled - 1))
        --filled;
    const int shift = end - filled;
    if (shift == 0)
        return;
    // Runs from right to left because source and target overlap; the other way would overwrite
    // characters not yet moved.
    for (int pos = filled - 1; pos >= start; --pos)
        text[pos + shift] = text[pos];
    for (int pos = start; pos < start + shift; ++pos)
        text[pos] = m_blank;
}

// A selection is cleared as a whole and counts as the key's effect. Otherwise the cursor moves
// back over literals to the character before them, so in "15/__" with the cursor after the "/",
// the 5 goes.
bool EditMask::backspace(State& state) const {
    if (clearSelection(state))
        return true;
    const int pos = prevEditable(state.cursor);
    if (pos < 0)
        return false;
    state.text[pos] = m_blank;
    state.cursor = pos;
    return true;
}

// Blanks the character without drawing the later ones in, which keeps each in its own section.
bool EditMask::deleteChar(State& state) const {
    if (clearSelection(state))
        return true;
    const int pos = nextEditable(state.cursor);
    if (pos >= length())
        return false;
    state.text[pos] = m_blank;
    return true;
}

bool EditMask::paste(State& state, const QString& text) const {
    normalize(state);
    State s = state;
    bool any = clearSelection(s);
    // A paste none of whose characters fits is refused whole, as a typed one is: it does not
    // clear the selection it was meant to replace.
    bool typed = false;
    for (QChar c : text)
        typed = typeChar(s, c) || typed;
    if (!typed && !text.isEmpty())
        return false;
    // Clearing alone counts only for an empty paste, which then acts as a cut.
    any = any || typed;
    if (any)
        state = s;
    return any;
}
