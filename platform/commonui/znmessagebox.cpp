// The client's message box: a question or a notice in the skin's dialog style.
#include "znmessagebox.h"

#include <skinmgr.h>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

ZnMessageBox::ZnMessageBox(Kind kind, const QString& text, const QString& caption, int buttons,
                           int defaultButton, QWidget* parent)
    : ZnDialog(parent), _kind(kind), _iconLabel(new QLabel), _textLabel(new QLabel),
      _buttonBox(new QDialogButtonBox(Qt::Horizontal))
{
    setObjectName(QStringLiteral("znMessageBox"));
    setModal(true);
    setTitleText(caption);

    const int scale = znSkinMgr()->scale();
    // The skin has no images for these two; the style's own match the platform's boxes.
    const QStyle::StandardPixmap icon =
        kind == Kind::Question ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
    _iconLabel->setObjectName(QStringLiteral("messageIcon"));
    _iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32 * scale));
    _iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    _textLabel->setObjectName(QStringLiteral("messageText"));
    // Texts often carry names typed by operators; they must never be taken for markup.
    _textLabel->setTextFormat(Qt::PlainText);
    _textLabel->setWordWrap(true);
    _textLabel->setText(text);
    _textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _textLabel->setMinimumWidth(240 * scale);
    _textLabel->setMaximumWidth(420 * scale);
    _textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The box's and QMessageBox's values agree, so the mask is taken as it is; the button box
    // skips bits that name no button.
    const auto standard = QDialogButtonBox::StandardButtons::fromInt(buttons);
    _buttonBox->setStandardButtons(standard);
    if (_buttonBox->buttons().isEmpty())
        _buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    _buttonBox->setCenterButtons(false);
    const auto boxButtons = _buttonBox->buttons();
    for (QAbstractButton* button : boxButtons)
        button->setProperty("buttonType", QStringLiteral("typeNormalBtn3"));
    if (_buttonBox->button(QDialogButtonBox::StandardButton(defaultButton)) && defaultButton)
        _defaultButton = defaultButton;
    _applyDefaultButton();
    connect(_buttonBox, &QDialogButtonBox::clicked, this, &ZnMessageBox::onButtonBoxClicked);

    auto body = new QHBoxLayout;
    body->setSpacing(12 * scale);
    body->addWidget(_iconLabel, 0, Qt::AlignTop);
    body->addWidget(_textLabel, 1);

    auto content = new QVBoxLayout;
    content->setContentsMargins(16 * scale, 16 * scale, 16 * scale, 12 * scale);
    content->setSpacing(16 * scale);
    content->addLayout(body, 1);
    content->addWidget(_buttonBox);
    setContentLayout(content);
}

ZnMessageBox::~ZnMessageBox() = default;

int ZnMessageBox::question(QWidget* parent, const QString& text, const QString& caption,
                           int buttons, int defaultButton)
{
    return _run(Kind::Question, parent, text, caption, buttons, defaultButton);
}

int ZnMessageBox::information(QWidget* parent, const QString& text, const QString& caption,
                              int buttons, int defaultButton)
{
    return _run(Kind::Information, parent, text, caption, buttons, defaultButton);
}

void ZnMessageBox::centreOnParent()
{
    adjustSize();
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = host ? host->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect area = host && host->isVisible() ? host->frameGeometry() : available;
    if (!area.isValid())
        return;
    QRect target(QPoint(0, 0), frameGeometry().size());
    target.moveCenter(area.center());
    // A parent partly off the screen must not push the box out of the operator's reach.
    if (available.isValid()) {
        target.moveLeft(qBound(available.left(), target.left(),
                               qMax(available.left(), available.right() - target.width() + 1)));
        target.moveTop(qBound(available.top(), target.top(),
                              qMax(available.top(), available.bottom() - target.height() + 1)));
    }
    move(target.topLeft());
}

void ZnMessageBox::onButtonBoxClicked(QAbstractButton* button)
{
    done(int(_buttonBox->standardButton(button)));
}

void ZnMessageBox::showEvent(QShowEvent* event)
{
    ZnDialog::showEvent(event);
    // The button box makes its first accept button the default when it is shown; the
    // caller's choice wins, including "none".
    _applyDefaultButton();
}

int ZnMessageBox::_run(Kind kind, QWidget* parent, const QString& text, const QString& caption,
                       int buttons, int defaultButton)
{
    // On the heap and guarded: the parent may be deleted while the box's loop runs.
    QPointer<ZnMessageBox> box =
        new ZnMessageBox(kind, text, caption, buttons, defaultButton, parent);
    box->centreOnParent();
    const int result = box->exec();
    if (!box)
        return 0;
    delete box;
    // reject() ends the loop with QDialog::Rejected, which is 0 as well.
    return result;
}

void ZnMessageBox::_applyDefaultButton()
{
    const auto boxButtons = _buttonBox->buttons();
    for (QAbstractButton* abstract : boxButtons) {
        auto button = qobject_cast<QPushButton*>(abstract);
        if (!button)
            continue;
        const bool isDefault =
            _defaultButton && _buttonBox->standardButton(button) == _defaultButton;
        // Without a default no button may take the role on focus either, or Enter answers.
        button->setAutoDefault(_defaultButton != 0);
        button->setDefault(isDefault);
        if (isDefault)
            button->setFocus(Qt::OtherFocusReason);
    }
}
