/*
 * Validates and formats CPF numbers held as integers, so leading zeros are restored by position or
 * padding. check ties the two together for a field's value.
 */
#include "data/text/Cpf.h"

#include "data/text/Errors.h"

namespace Cpf {
namespace {

/// The check digit of the first `count` digits, weighted count + 1 down to 2.
int checkDigit(const int* digits, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digits[i] * (count + 1 - i);
    // For 529982247 the weights 10 to 2 give 295, and 2950 modulo 11 is 2, the first check digit.
    // With that 2 appended, weights 11 to 2 give 347, and 3470 modulo 11 is 5. A rest of 10 counts
    // as 0.
    const int rest = sum * 10 % 11;
    return rest == 10 ? 0 : rest;
}

} // namespace

bool isValid(std::int64_t number) {
    if (number < 0 || number > 99999999999LL)
        return false;
    int digits[11];
    // Filled from the right, so a shorter number gets zeros in front.
    for (int i = 10; i >= 0; --i, number /= 10)
        digits[i] = static_cast<int>(number % 10);
    bool allSame = true;
    for (int d : digits)
        allSame = allSame && d == digits[0];
    return !allSame && checkDigit(digits, 9) == digits[9] && checkDigit(digits, 10) == digits[10];
}

QString format(std::int64_t number) {
    // A number that cannot be a CPF is shown plain, which lets check put it in its message.
    if (number < 0 || number > 99999999999LL)
        return QString::number(number);
    const QString d = QString::number(number).rightJustified(11, u'0');
    return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

void check(const Value& value) {
    std::int64_t number = 0;
    if (wholeNumber(value, &number) && isValid(number))
        return;
    throw DataError(QStringLiteral("CPF inválido: %1").arg(format(number)));
}

} // namespace Cpf
