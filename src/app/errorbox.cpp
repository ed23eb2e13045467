#include "app/errorbox.h"

#include "version.h"

#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

BoxHandler& boxHandler()
{
    static BoxHandler handler;
    return handler;
}

QString& titleText()
{
    static QString title = QString::fromLatin1(mossvane::kProgramName);
    return title;
}

} // namespace

void setBoxHandler(BoxHandler handler)
{
    boxHandler() = std::move(handler);
}

BoxAnswer showBox(QWidget* parent, const BoxRequest& request)
{
    if (boxHandler())
        return boxHandler()(request);

    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    // Texts carry file names and what a server sent; Qt would take one that
    // looks like markup for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    if (request.kind == BoxKind::Error) {
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return BoxAnswer::Ok;
    }
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
}

QString applicationTitle()
{
    return titleText();
}

void setApplicationTitleText(const QString& title)
{
    titleText() = title;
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
