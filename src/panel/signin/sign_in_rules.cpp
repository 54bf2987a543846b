/*
 * Checks the sign-in form's two fields and returns a message for each, leaving it to the caller to
 * show them.
 */
#include "sign_in_rules.h"

#include <QRegularExpression>

namespace tallyfern {

bool SignInRules::isWellFormedEmail(const QString &email)
{
    // Each host label has 1 to 63 characters (1 + 61 + 1) and no hyphen at either end. The dotted
    // part may be missing, so "a@b" passes.
    static const QRegularExpression rule(QStringLiteral(
        "^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+"
        "@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
        "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$"));
    return rule.match(email).hasMatch();
}

QVariantMap SignInRules::problems(const QString &email, const QString &password)
{
    QString emailProblem;
    // Emptiness is tested first, so a blank field asks for an address instead of calling it
    // invalid.
    if (email.isEmpty())
        emailProblem = QStringLiteral("Enter your email address");
    else if (!isWellFormedEmail(email))
        emailProblem = QStringLiteral("Enter a valid email address");
    const QString passwordProblem = password.isEmpty() ? QStringLiteral("Enter your password") : QString();
    return {{QStringLiteral("email"), emailProblem}, {QStringLiteral("password"), passwordProblem}};
}

}  // namespace tallyfern
