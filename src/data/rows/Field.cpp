/*
 * Gives one column's view of a record set's current row: the field keeps its definition and
 * position, and the host holds the values. A write goes through normalized() before it reaches the
 * host, so a value that is refused leaves the row as it was.
 */
#include "data/rows/Field.h"

#include "data/text/DbText.h"
#include "data/text/Errors.h"
#include "data/text/FieldText.h"

#include <cmath>
#include <limits>

namespace {

/// The value in the field's own kind; a value of another kind is converted where that loses
/// nothing, and refused otherwise.
Value normalized(const FieldDef& def, const Value& value) {
    // NULL fits every kind, even in a required field; that rule is applied at post.
    if (isNull(value))
        return value;
    switch (def.kind) {
    case FieldKind::String:
    case FieldKind::Lookup: {
        const QString* text = std::get_if<QString>(&value);
        if (!text)
            break;
        // Blanks here are the characters up to code 32 and the no-break space. For "  Ana " first
        // is 2 and last is 5, which leaves "Ana"; the second pass finds nothing more to trim. A
        // text of blanks alone becomes empty, and so NULL.
        if (def.trimmed) {
            const auto blank = [](QChar c) { return c.unicode() <= 32 || c.unicode() == 0xA0; };
            qsizetype first = 0, last = text->size();
            while (first < last && blank(text->at(first)))
                ++first;
            while (last > first && blank(text->at(last - 1)))
                --last;
            if (first > 0 || last < text->size())
                return normalized(def, text->mid(first, last - first));
        }
        if (text->isEmpty())
            return {};
        char32_t bad = 0;
        // Tested before the cut, so a character that cannot be stored is refused even past the
        // field's size.
        if (!DbText::canEncode(*text, &bad))
            throw ConversionError(QStringLiteral("The character %1 cannot be stored in field '%2'")
                                      .arg(DbText::characterName(bad), def.name));
        return def.size > 0 && text->size() > def.size ? text->left(def.size) : *text;
    }
    case FieldKind::Integer:
        if (std::holds_alternative<std::int32_t>(value))
            return value;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            if (*n >= std::numeric_limits<std::int32_t>::min() &&
                *n <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(*n);
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                      .arg(QString::number(*n), def.name));
        }
        // 7.0 becomes 7, while 7.5 is not whole and ends at the general error below.
        if (const double* d = std::get_if<double>(&value); d && std::trunc(*d) == *d) {
            if (*d >= std::numeric_limits<std::int32_t>::min() &&
                *d <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(*d);
            // A whole number past the integer range, such as a generator's value.
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                      .arg(QString::number(*d, 'f', 0), def.name));
        }
        break;
    case FieldKind::LargeInt: {
        std::int64_t n = 0;
        if (wholeNumber(value, &n))
            return n;
        // 2^63 is exact as a double; every whole double below it converts without loss.
        if (const double* d = std::get_if<double>(&value);
            d && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<std::int64_t>(*d);
        break;
    }
    // A 32-bit integer is always exact as a double. A 64-bit one is refused, since past 2^53
    // digits could be lost.
    case FieldKind::Float:
        if (std::holds_alternative<double>(value))
            return value;
        if (const auto* n = std::get_if<std::int32_t>(&value))
            return static_cast<double>(*n);
        break;
    case FieldKind::Date:
        if (std::holds_alternative<QDate>(value))
            return value;
        break;
    case FieldKind::Time:
        if (std::holds_alternative<QTime>(value))
            return value;
        break;
    }
    // Reached by every value whose kind the field neither holds nor converts, such as a text for a
    // date.
    throw ConversionError(QStringLiteral("Invalid value for field '%1'").arg(def.name));
}

} // namespace

// The index must equal the field's place in the host's list, because the host finds the cell by
// it.
Field::Field(Host* dataSet, FieldDef def, int index)
    : m_dataSet(dataSet), m_def(std::move(def)), m_index(index) {}

QString Field::objectName() const { return m_dataSet->name() + m_def.name; }

Value Field::value() const { return m_dataSet->currentValue(*this); }

void Field::setValue(const Value& value) {
    m_dataSet->setCurrentValue(*this, normalized(m_def, value));
}

QString Field::displayText() const { return FieldText::displayText(m_def, value()); }

QString Field::editText() const { return FieldText::editText(m_def, value()); }

void Field::setText(const QString& text) { setValue(FieldText::fromText(m_def, text)); }

int dataFieldIndex(const FieldList& fields, const QString& name) {
    // Lookups are skipped: among the appointments' fields "id_exame" gives 6, but "EXAMES", a
    // lookup, gives -1.
    for (const auto& f : fields)
        if (!f->isLookup() && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f->index();
    return -1;
}
