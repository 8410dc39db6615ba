#pragma once

class Field;

/// What a bound control offers its record set: the record set collects pending control text
/// before it posts, drops it on cancel and reload, and gives the focus to the control of the
/// first empty required field.
class ControlLink {
public:
    virtual ~ControlLink() = default;
    virtual Field* linkedField() const = 0;
    /// Writes the control's changed, not yet written text into its field. May throw.
    virtual void collectPendingText() = 0;
    /// Forgets the control's pending text; the control shows its field again.
    virtual void discardPendingText() = 0;
    /// Gives the control the keyboard focus; false when it cannot take it (disabled, hidden).
    virtual bool takeFocus() = 0;
};
