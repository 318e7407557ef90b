// The client's dialog: a frameless window with the skin's own title bar and close button.
#include "zndialog.h"

#include <znlogic.h>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

ZnDialog::ZnDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), _mainLayout(new QVBoxLayout(this)),
      _titleBar(new QFrame(this)), _titleLabel(new QLabel(_titleBar)),
      _closeBtn(new QPushButton(_titleBar))
{
    // One pixel all round leaves room for the border the style sheet draws around dialogs.
    _mainLayout->setContentsMargins(1, 1, 1, 1);
    _mainLayout->setSpacing(0);

    _titleBar->setObjectName(QStringLiteral("dialogTitleBar"));
    _titleLabel->setObjectName(QStringLiteral("dialogTitleText"));
    _closeBtn->setObjectName(QStringLiteral("dialogCloseBtn"));
    _closeBtn->setToolTip(tr("Close"));
    // The close button must never become the dialog's default: Enter would then close it.
    _closeBtn->setAutoDefault(false);
    _closeBtn->setFocusPolicy(Qt::NoFocus);
    _closeBtn->setCursor(Qt::PointingHandCursor);
    ZnLogic::setMyFixedHeight(_titleBar, 30);
    ZnLogic::setMyFixedSize(_closeBtn, 16, 16);
    // A long title is cut rather than widening the dialog.
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _titleLabel->setTextFormat(Qt::PlainText);

    auto titleLayout = new QHBoxLayout(_titleBar);
    ZnLogic::setMyContentsMargins(titleLayout, 0, 0, 8, 0);
    ZnLogic::setMySpacing(titleLayout, 4);
    titleLayout->addWidget(_titleLabel, 1);
    titleLayout->addWidget(_closeBtn, 0, Qt::AlignVCenter);
    _mainLayout->addWidget(_titleBar);

    _titleBar->installEventFilter(this);
    connect(_closeBtn, &QPushButton::clicked, this, &ZnDialog::onCloseBtnClicked);
}

ZnDialog::~ZnDialog() = default;

void ZnDialog::setTitleText(const QString& text)
{
    _titleLabel->setText(text);
    setWindowTitle(text);
}

QString ZnDialog::titleText() const
{
    return _titleLabel->text();
}

void ZnDialog::setContentLayout(QLayout* layout)
{
    if (_contentWidget) {
        _mainLayout->removeWidget(_contentWidget);
        // Deleted at once so that the old widgets are gone when the caller fills the new ones.
        delete _contentWidget;
        _contentWidget = nullptr;
    }
    if (!layout)
        return;
    _contentWidget = new QWidget(this);
    _contentWidget->setObjectName(QStringLiteral("dialogContent"));
    _contentWidget->setLayout(layout);
    _mainLayout->addWidget(_contentWidget, 1);
}

void ZnDialog::onCloseBtnClicked()
{
    reject();
}

bool ZnDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _titleBar)
        return QDialog::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || isMaximized() || isFullScreen())
            break;
        _dragging = true;
        _dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto mouse = static_cast<QMouseEvent*>(event);
        if (!_dragging || !(mouse->buttons() & Qt::LeftButton))
            break;
        move(mouse->globalPosition().toPoint() - _dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto mouse = static_cast<QMouseEvent*>(event);
        if (!_dragging || mouse->button() != Qt::LeftButton)
            break;
        _dragging = false;
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
