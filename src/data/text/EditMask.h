#pragma once

#include <QChar>
#include <QString>
#include <vector>

/// An edit mask of the form "positions;save flag;blank", e.g. "!99/99/00;1;_", and the rules
/// by which a masked control shows, takes and hands on its text. The shown text always has
/// one character per position: literals in place and the blank character in empty positions.
class EditMask {
public:
    /// What a masked control holds while it is edited: its text, cursor and selection.
    struct State {
        QString text;
        int cursor = 0;
        int selStart = 0;
        int selLength = 0;
    };

    explicit EditMask(const QString& mask = QString());

    bool isEmpty() const noexcept { return m_positions.empty(); }
    /// Number of positions, literals included: the control's length limit.
    int length() const noexcept { return int(m_positions.size()); }
    /// Whether literals are part of the value handed to the field.
    bool saveLiterals() const noexcept { return m_saveLiterals; }
    QChar blank() const noexcept { return m_blank; }
    bool isLiteral(int pos) const;
    bool isRequired(int pos) const;
    /// The character a literal position shows ("/" and ":" follow the desktop's separators).
    QChar literalChar(int pos) const;
    /// Whether `c` can be typed into the editable position `pos`.
    bool accepts(int pos, QChar c) const;

    /// Literals in place, every editable position blank.
    QString emptyText() const;
    /// A field's edit text fitted into the mask: cut at the literals into sections, each
    /// padded or cut to its length (at its start under "!"); the last takes the rest.
    QString fit(const QString& text) const;
    /// The value handed to the field: blanks as spaces, literals only when saved; empty when
    /// every editable position is blank.
    QString value(const QString& shown) const;
    /// When required positions are left blank but as many characters were typed as the mask
    /// requires, the characters laid out again in order, the optional positions taking only
    /// those beyond the required count, from the first: so ten digits typed into
    /// "!\(99\)90000-0000" give (81)_3333-4444. Otherwise the text unchanged.
    QString withOptionalBlanks(const QString& shown) const;
    /// The first required position left blank, or -1.
    int firstMissingRequired(const QString& shown) const;
    /// Throws ConversionError "Invalid input value.  Use escape key to abandon changes" when
    /// a required position is blank.
    void validate(const QString& shown) const;

    /// The first editable position at or after `pos`; length() when there is none.
    int nextEditable(int pos) const;
    /// The last editable position before `pos`; -1 when there is none.
    int prevEditable(int pos) const;

    // Editing one key at a time. Each returns false when the key is refused (the control
    // beeps); the state is then unchanged.
    bool typeChar(State& state, QChar c) const;
    bool backspace(State& state) const;
    bool deleteChar(State& state) const;
    /// Blanks the selected editable positions (cut).
    bool clearSelection(State& state) const;
    /// Types the characters one by one; those that fit no position are skipped.
    bool paste(State& state, const QString& text) const;
    /// Brings a state to the mask's length with cursor and selection inside the text.
    void normalize(State& state) const;

private:
    enum class Kind { Literal, Digit, DigitOrSign, Letter, AlphaNumeric, Any };
    enum class Case { Keep, Upper, Lower };
    struct Position {
        Kind kind = Kind::Literal;
        bool required = false;
        QChar literal;
        Case charCase = Case::Keep;
    };

    bool isBlankAt(const QString& shown, int pos) const;
    void blankRange(QString& text, int start, int count) const;
    /// Moves what fills the section that ends before the literal at `end` to the section's
    /// end, blanks before it.
    void alignSectionEnd(QString& text, int end) const;

    std::vector<Position> m_positions;
    bool m_saveLiterals = true;
    bool m_leadingBlanks = false;
    QChar m_blank = u'_';
};
