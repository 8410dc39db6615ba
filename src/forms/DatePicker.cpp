#include "DatePicker.h"

#include "data/text/RegionalSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

/// The character a key types into a date, or none for a key that types none (or types with
/// Ctrl or Alt held, which are commands).
QChar typedChar(const QKeyEvent* e) {
    const QString text = e->text();
    if (text.size() != 1 ||
        (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {};
    const QChar c = text[0];
    return c.isDigit() || c == u'/' || c == u'.' || c == u'-' ? c : QChar();
}

} // namespace

DatePicker* DatePicker::create(QWidget* parent, const QString& name) {
    auto* picker = new DatePicker(QDate::currentDate(), parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(RegionalSettings::current().shortDateFormat());
    return picker;
}

void DatePicker::showCalendar() {
    if (!calendarPopup() || !isEnabled())
        return;
    // The calendar opens from a press on the arrow: the press is what the control listens to.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (!arrow.isValid())
        arrow = QRect(width() - 2, height() / 2, 1, 1);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(this, &press);
}

void DatePicker::selectPartAt(int position) {
    lineEdit()->setCursorPosition(position);
    setSelectedSection(currentSection());
}

void DatePicker::focusInEvent(QFocusEvent* event) {
    m_typed.clear();
    QDateEdit::focusInEvent(event);
}

void DatePicker::focusOutEvent(QFocusEvent* event) {
    m_typed.clear();
    QDateEdit::focusOutEvent(event);
}

void DatePicker::mousePressEvent(QMouseEvent* event) {
    m_typed.clear();
    QDateEdit::mousePressEvent(event);
}

bool DatePicker::takeTyped(QChar c) {
    // The parts in the order the format shows them, each with the digits it holds.
    struct Part {
        Section section;
        int width;
        QString digits;
        bool closed = false;
    };
    QList<Part> parts;
    for (int i = 0; i < sectionCount(); ++i) {
        const Section s = sectionAt(i);
        if (s != DaySection && s != MonthSection && s != YearSection)
            return false;
        const bool longYear = s == YearSection && displayFormat().contains(QStringLiteral("yyyy"));
        parts.append({s, longYear ? 4 : 2, {}});
    }
    const QString typed = m_typed + c;
    int part = 0;
    for (QChar t : typed) {
        if (part >= parts.size())
            return false;
        if (t.isDigit()) {
            parts[part].digits += t;
            if (parts[part].digits.size() == parts[part].width) {
                parts[part].closed = true;
                ++part;
            }
        } else if (!parts[part].digits.isEmpty()) {
            parts[part].closed = true; // "7/" closes the day at one digit
            ++part;
        } else if (part == 0 || !parts[part - 1].closed ||
                   parts[part - 1].digits.size() != parts[part - 1].width) {
            return false; // a separator with nothing before it
        }
        // A separator right after a part filled by its digits is the one already passed.
    }
    m_typed = typed;
    int day = date().day(), month = date().month(), year = date().year();
    bool complete = true;
    for (const Part& p : parts) {
        const bool usable = p.closed && !p.digits.isEmpty() &&
                            (p.section != YearSection || p.digits.size() == p.width);
        complete = complete && usable;
        if (!usable)
            continue;
        const int value = p.digits.toInt();
        if (p.section == DaySection)
            day = value;
        else if (p.section == MonthSection)
            month = value;
        else
            year = p.width == 2 ? QDate(year, 1, 1).year() / 100 * 100 + value : value;
    }
    if (complete) {
        const QDate whole(year, month, day);
        m_typed.clear();
        if (whole.isValid() && whole >= minimumDate() && whole <= maximumDate()) {
            setDate(whole);
        } else {
            setDate(m_before);
            QApplication::beep();
        }
        setSelectedSection(sectionAt(sectionCount() - 1));
        return true;
    }
    // Until the year is typed the date shows what was typed so far, held within its month.
    const int lastDay = QDate(year, month >= 1 && month <= 12 ? month : 1, 1).daysInMonth();
    const QDate shown(year, month >= 1 && month <= 12 ? month : date().month(),
                      std::clamp(day, 1, lastDay));
    if (shown.isValid())
        setDate(shown);
    const int next = std::min<int>(part, sectionCount() - 1);
    setSelectedSection(sectionAt(next));
    return true;
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if ((key == Qt::Key_F4 && mods == Qt::NoModifier) ||
        (key == Qt::Key_Down && mods == Qt::AltModifier)) {
        m_typed.clear();
        showCalendar();
        event->accept();
        return;
    }
    const QChar c = typedChar(event);
    if (c.isNull()) {
        if (!event->text().isEmpty() || (key != Qt::Key_Shift && key != Qt::Key_Control &&
                                         key != Qt::Key_Alt && key != Qt::Key_AltGr))
            m_typed.clear();
        QDateEdit::keyPressEvent(event);
        return;
    }
    QLineEdit* edit = lineEdit();
    const int from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (m_typed.isEmpty() && from == 0 && c.isDigit()) {
        // A date typed from its first part on, after Home, Ctrl+A or Tab.
        m_before = date();
        if (takeTyped(c)) {
            event->accept();
            return;
        }
    } else if (!m_typed.isEmpty()) {
        if (takeTyped(c)) {
            event->accept();
            return;
        }
        m_typed.clear();
    }
    if (c.isDigit()) {
        // At the start of a later part a digit would be refused as one too many: it starts
        // the part again.
        const QString text = edit->text();
        if (!edit->hasSelectedText() && from > 0 && !text[from - 1].isDigit())
            selectPartAt(from);
    }
    QDateEdit::keyPressEvent(event);
}
