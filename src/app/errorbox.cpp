#include "app/errorbox.h"

#include "version.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

// What the boxes share, held by the application object: its life is that of
// the one application main makes, and a new one (as each test program makes)
// starts from the program's name and the real boxes.
class BoxSettings final : public QObject {
public:
    explicit BoxSettings(QObject* application) : QObject(application) { setObjectName(kName); }

    static constexpr QLatin1StringView kName{"mossvane-box-settings"};
    BoxHandler handler;
    QString title = QString::fromLatin1(mossvane::kProgramName);
};

// Boxes are shown on the application's thread only, as every widget is.
BoxSettings& boxSettings()
{
    QCoreApplication* application = QCoreApplication::instance();
    QObject* held = application->findChild<QObject*>(BoxSettings::kName, Qt::FindDirectChildrenOnly);
    if (auto* settings = dynamic_cast<BoxSettings*>(held))
        return *settings;
    return *new BoxSettings(application);
}

// The longest line a box shows whole: every message of the program's own,
// with its paths and commands, fits. A longer one can only be a server's
// reply quoted in a message; it is cut in the middle to kCutLine, so that the
// box stays within the screen and the message's own words at the end of the
// line stay in sight.
constexpr qsizetype kLongestWholeLine = 2000;
constexpr qsizetype kCutLine = 200;
// A line longer than this may break after a folder separator too, not only
// at a blank, so that a long path wraps where it reads well.
constexpr qsizetype kWrapAfterSeparators = 60;

// Characters that would act on the text rather than show, such as a
// direction override that turns the rest of the message round.
bool actsInsteadOfShowing(char32_t c)
{
    if (c == U'\r' || c == U'\n')
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

QString visibleCharacters(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (actsInsteadOfShowing(c))
            shown += QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QStringView(QChar::fromUcs4(c));
    }
    return shown;
}

QString shortLine(const QString& line)
{
    if (line.size() <= kLongestWholeLine)
        return line;
    const QChar ellipsis(0x2026);
    qsizetype head = kCutLine * 3 / 5;
    qsizetype tail = line.size() - (kCutLine - head - 1);
    // Never between the two halves of a surrogate pair.
    if (line.at(head - 1).isHighSurrogate())
        --head;
    if (line.at(tail).isLowSurrogate())
        ++tail;
    return line.left(head) + ellipsis + line.mid(tail);
}

// A long line may wrap after each folder separator: a zero-width space
// there, which the box's word wrap takes as a place to break.
QString breakableAtSeparators(const QString& line)
{
    if (line.size() <= kWrapAfterSeparators)
        return line;
    QString out;
    out.reserve(line.size() + line.size() / 8);
    for (const QChar c : line) {
        out += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QChar(0x200B);
    }
    return out;
}

// The text as a box shows it: every character visible, a long path free to
// wrap, and no line too long for the screen.
QString shownText(const QString& text)
{
    QStringList lines = visibleCharacters(text).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = breakableAtSeparators(shortLine(line));
    return lines.join(QLatin1Char('\n'));
}

// Lets a box answer only keys pressed while it is shown: the repeats of a
// key that was held down before it appeared do nothing.
class HeldKeysIgnored final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setBoxHandler(BoxHandler handler)
{
    boxSettings().handler = std::move(handler);
}

BoxAnswer showBox(QWidget* parent, const BoxRequest& request)
{
    // A copy: the handler may replace itself.
    if (const BoxHandler handler = boxSettings().handler)
        return handler(request);

    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    // Texts carry file names and what a server sent; Qt would take one that
    // looks like markup for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(shownText(request.text));
    if (request.kind == BoxKind::Error) {
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return BoxAnswer::Ok;
    }
    box.setIcon(QMessageBox::Question);
    // The question comes unasked (the update check's, seconds after start):
    // a key held down as it appears, repeating, must not answer it unseen.
    HeldKeysIgnored heldKeys;
    box.installEventFilter(&heldKeys);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    yes->installEventFilter(&heldKeys);
    no->installEventFilter(&heldKeys);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
}

QString applicationTitle()
{
    return boxSettings().title;
}

void setApplicationTitleText(const QString& title)
{
    boxSettings().title = title;
}

QString withFullStop(const QString& message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

void showErrorBox(QWidget* parent, const QString& message)
{
    try {
        showBox(parent, {BoxKind::Error, applicationTitle(), withFullStop(message)});
    } catch (...) {
        // A box that cannot be shown has nobody left to tell.
    }
}

} // namespace app
