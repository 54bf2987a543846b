import QtQuick
import QtQuick.Shapes
import Tallyfern.Ui
import Tallyfern.Panel

// The sign-in form shown while nobody is signed in. Always drawn with the light tokens.
Rectangle {
    id: root

    required property AuthStore auth
    required property AuthTasks authTasks
    readonly property var theme: Themes.light

    property string errorText: ""
    // After a sign-out that left changes unsaved: they wait for this user's next sign-in.
    property string keptChangesLine: ""
    property bool busy: false
    // Field problems, shown only after a submission was refused.
    property var problems: ({ email: "", password: "" })

    function submit() {
        if (busy)
            return
        problems = SignInRules.problems(emailField.text, passwordField.text)
        // One error at a time: a field's problem replaces the answer of the last attempt.
        if (problems.email !== "" || problems.password !== "")
            errorText = ""
        if (problems.email !== "") {
            emailField.forceActiveFocus()
            return
        }
        if (problems.password !== "") {
            passwordField.forceActiveFocus()
            return
        }
        errorText = ""
        busy = true
        // On success the root may already have taken this view down: the answer then goes nowhere.
        const view = root
        authTasks.signIn(emailField.text, passwordField.text).then(function (error) {
            if (!view)
                return
            view.busy = false
            view.errorText = error
        })
    }

    width: PanelSize.width
    radius: 16
    color: theme.panelBg
    clip: true

    Column {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        x: 96
        width: parent.width - 192

        // Header block
        Shape {
            objectName: "mark"
            width: 48; height: 48
            anchors.horizontalCenter: parent.horizontalCenter
            Shape {
                width: 100; height: 100
                scale: 0.48
                transformOrigin: Item.TopLeft
                ShapePath {
                    fillColor: root.theme.textPrimary
                    strokeColor: "transparent"
                    PathSvg { path: "M38.5 22.3 Q38.2 -2.7 50.0 1.0 Q61.8 -2.7 61.5 22.3 Q78.9 4.4 84.6 15.4 Q95.6 21.1 77.7 38.5 Q102.7 38.2 99.0 50.0 Q102.7 61.8 77.7 61.5 Q95.6 78.9 84.6 84.6 Q78.9 95.6 61.5 77.7 Q61.8 102.7 50.0 99.0 Q38.2 102.7 38.5 77.7 Q21.1 95.6 15.4 84.6 Q4.4 78.9 22.3 61.5 Q-2.7 61.8 1.0 50.0 Q-2.7 38.2 22.3 38.5 Q4.4 21.1 15.4 15.4 Q21.1 4.4 38.5 22.3 Z" }
                }
                ShapePath {
                    fillColor: root.theme.panelBg
                    fillRule: ShapePath.OddEvenFill
                    strokeColor: "transparent"
                    PathSvg { path: "M68.4 31.6 L68.4 68.4 L31.6 68.4 L31.6 31.6Z M64.1 35.9 L64.1 64.1 L35.9 64.1 L35.9 35.9Z M76.0 50.0 L50.0 76.0 L24.0 50.0 L50.0 24.0Z M70.0 50.0 L50.0 70.0 L30.0 50.0 L50.0 30.0Z" }
                }
            }
        }
        Item { width: 1; height: 12 }
        AppText {
            theme: root.theme
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Tallyfern"
            font.family: Typefaces.display
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 4 }
        AppText {
            theme: root.theme
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Sign in to start tracking"
            color: root.theme.textMuted
            font.pixelSize: 13
        }
        AppText {
            objectName: "keptChangesLine"
            theme: root.theme
            visible: root.keptChangesLine !== ""
            width: parent.width
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.keptChangesLine
            color: root.theme.textMuted
            font.pixelSize: 12
        }
        Item { width: 1; height: 24 }

        // The form
        Column {
            width: parent.width
            spacing: 12

            AppText {
                objectName: "sessionNotice"
                theme: root.theme
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.auth.sessionNotice
                color: root.theme.textMuted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "errorBox"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.errorText
                visible: root.errorText !== ""
                width: parent.width
                height: errorLabel.implicitHeight + 16
                radius: 8
                color: root.theme.dangerBgSubtle
                AppText {
                    id: errorLabel
                    objectName: "errorText"
                    theme: root.theme
                    x: 12; y: 8
                    width: parent.width - 24
                    text: root.errorText
                    color: root.theme.danger
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }

            SignInField {
                id: emailField
                objectName: "emailField"
                theme: root.theme
                width: parent.width
                placeholderText: "Email"
                accessibleName: "Email"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                problem: root.problems.email
                onAccepted: root.submit()
                onEdited: root.problems = { email: "", password: root.problems.password }
            }

            SignInField {
                id: passwordField
                objectName: "passwordField"
                theme: root.theme
                width: parent.width
                placeholderText: "Password"
                accessibleName: "Password"
                secret: true
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                problem: root.problems.password
                onAccepted: root.submit()
                onEdited: root.problems = { email: root.problems.email, password: "" }
            }

            AppButton {
                id: button
                objectName: "signInButton"
                theme: root.theme
                width: parent.width
                topPadding: 10
                bottomPadding: 10
                radius: 8
                backgroundColor: root.theme.accent
                textColor: root.theme.textInverse
                font.pixelSize: 14
                font.weight: Font.Medium
                text: root.busy ? "Signing in..." : "Sign In"
                enabled: !root.busy
                opacity: root.busy ? 0.5 : 1
                onClicked: root.submit()
                HoverHandler { cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor }
            }
        }
    }

    Component.onCompleted: emailField.forceActiveFocus()
}
