#pragma once

#include "data/text/FieldDef.h"
#include "data/text/Value.h"

#include <QString>
#include <memory>
#include <vector>

/// A field object of a record set, named after the record set and the field
/// (IBDataSet1NOME_CLIENTE). It reads and writes the record set's current row.
class Field {
public:
    /// The record set a field belongs to, as the field needs it.
    class Host {
    public:
        /// The component name that prefixes the field's object name ("IBDataSet1").
        virtual const QString& name() const noexcept = 0;
        /// The field's value in the current row; NULL when there is no current row.
        virtual Value currentValue(const Field& field) const = 0;
        /// Writes the field's value, already in its kind, into the current row.
        virtual void setCurrentValue(const Field& field, const Value& value) = 0;

    protected:
        ~Host() = default;
    };

    Field(Host* dataSet, FieldDef def, int index);

    const FieldDef& def() const noexcept { return m_def; }
    /// Position among the record set's fields (0-based), the order of grid columns.
    int index() const noexcept { return m_index; }
    const QString& FieldName() const noexcept { return m_def.name; }
    const QString& Origin() const noexcept { return m_def.origin; }
    bool Required() const noexcept { return m_def.required; }
    FieldKind kind() const noexcept { return m_def.kind; }
    bool isLookup() const noexcept { return m_def.kind == FieldKind::Lookup; }
    /// "IBDataSet1NOME_CLIENTE"
    QString objectName() const;

    /// Value in the current row; NULL when there is no current row.
    Value value() const;
    bool isNull() const { return ::isNull(value()); }
    /// Writes the current row. Needs the record set in edit or insert state; raises its
    /// modified flag and recomputes the lookups that depend on this field. Strings are cut to
    /// the field's size and the empty string becomes NULL; a character the database's character
    /// set cannot hold is refused (ConversionError).
    void setValue(const Value& value);

    QString displayText() const;
    QString editText() const;
    /// Converts the text as typed (FieldText::fromText) and writes it.
    void setText(const QString& text);

private:
    Host* m_dataSet;
    FieldDef m_def;
    int m_index;
};

/// The fields of a record set, in their fixed order.
using FieldList = std::vector<std::unique_ptr<Field>>;

/// The index of the first data (not lookup) field named `name` in any case; -1 when none.
int dataFieldIndex(const FieldList& fields, const QString& name);
