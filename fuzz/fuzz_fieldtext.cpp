// Feeds arbitrary masks, keystrokes and typed texts through the edit mask engine and the field
// text conversions, and checks the invariants the controls rely on.
#include "data/text/EditMask.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"
#include "data/text/RegionalSettings.h"

#include <QLocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Calls abort() itself instead of using assert, so the checks also hold in builds with NDEBUG, and
// the fuzzer records the input as a crash.
void check(bool condition) {
    if (!condition)
        std::abort();
}

// Used by position: modes 1 to 4 take entries 0 to 3, the date field takes entry 0 and the time
// field entry 3. Reordering them changes what those modes test.
const char* const kMasks[] = {"!99/99/00;1;_", "00000\\-9999;1;_", "!\\(99\\)0000-0000;1;_",
                              "!90:00;1;_"};

// What must hold after every edit: the text is exactly as long as the mask, the cursor is on a
// position or just past the last one, and no literal was overwritten.
void checkState(const EditMask& mask, const EditMask::State& s) {
    check(s.text.size() == mask.length());
    check(s.cursor >= 0 && s.cursor <= mask.length());
    for (int pos = 0; pos < mask.length(); ++pos)
        if (mask.isLiteral(pos))
            check(s.text[pos] == mask.literalChar(pos));
}

// Each character of `keys` picks an operation by its code modulo 8 and also serves as its operand.
// '2' is 50, and 50 % 8 = 2 moves the cursor; with a mask 8 long it goes to 50 % 9 = 5. '5' is 53,
// remainder 5, and is typed.
void exerciseMask(const EditMask& mask, const QString& start, const QString& keys) {
    EditMask::State s{mask.fit(start), 0, 0, 0};
    checkState(mask, s);
    for (QChar k : keys) {
        switch (k.unicode() % 8) {
        case 0: mask.backspace(s); break;
        case 1: mask.deleteChar(s); break;
        case 2: s.cursor = k.unicode() % (mask.length() + 1); break;
        case 3:
            // The + 1 allows a start just past the end and avoids a division by zero with an empty
            // mask. Start and length are drawn separately, so the selection may run beyond the
            // text.
            s.selStart = k.unicode() % (mask.length() + 1);
            s.selLength = k.unicode() % 5;
            mask.clearSelection(s);
            break;
        default: mask.typeChar(s, k); break;
        }
        mask.normalize(s);
        checkState(mask, s);
    }
    const int missing = mask.firstMissingRequired(s.text);
    check(missing >= -1 && missing < mask.length());
    try {
        mask.validate(s.text);
        const QString value = mask.value(s.text);
        check(value.isEmpty() || value.size() <= mask.length());
    } catch (const ConversionError&) {
        // A refusal is accepted only if a required position was found empty; one for a complete
        // text aborts.
        check(missing >= 0);
    }
}

void exerciseField(FieldKind kind, const QString& text, const QString& mask) {
    FieldDef def;
    def.name = QStringLiteral("F");
    def.kind = kind;
    def.size = 20;
    def.editMask = mask;
    // The result is ignored: the call only has to survive any character.
    for (QChar c : text)
        FieldText::isValidChar(def, c);
    try {
        const Value v = FieldText::fromText(def, text);
        const QString shown = FieldText::displayText(def, v);
        FieldText::maskedEditText(def, v);
        // Integers, dates and times read back exactly what they show.
        if (kind == FieldKind::Integer || kind == FieldKind::Date || kind == FieldKind::Time)
            check(FieldText::fromText(def, shown) == v);
    } catch (const ConversionError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const RegionalSettings locales[] = {RegionalSettings(QLocale(QStringLiteral("pt_BR"))),
                                               RegionalSettings(QLocale(QStringLiteral("en_US"))),
                                               RegionalSettings(QLocale(QStringLiteral("de_DE")))};
    // The first two bytes choose the locale and the mode; the text begins at the third.
    if (size < 2)
        return 0;
    RegionalSettings::setCurrent(locales[data[0] % 3]);
    const int mode = data[1] % 8;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), int(size - 2));
    // The input splits at its first NUL: mask or start text, then keys.
    const qsizetype split = input.indexOf(QChar(0));
    // The bytes "12", NUL, "AB" give "12" and "AB". Without a NUL the whole input is the first
    // part and there are no keys.
    const QString first = split < 0 ? input : input.left(split);
    const QString second = split < 0 ? QString() : input.mid(split + 1);
    switch (mode) {
    case 0: exerciseMask(EditMask(first), second, second); break;
    case 1:
    case 2:
    case 3:
    case 4: exerciseMask(EditMask(QString::fromLatin1(kMasks[mode - 1])), first, second); break;
    case 5:
        exerciseField(FieldKind::Integer, input, {});
        exerciseField(FieldKind::Float, input, {});
        break;
    case 6: exerciseField(FieldKind::Date, input, QString::fromLatin1(kMasks[0])); break;
    case 7:
        exerciseField(FieldKind::Time, input, QString::fromLatin1(kMasks[3]));
        exerciseField(FieldKind::String, input, {});
        break;
    }
    return 0;
}
