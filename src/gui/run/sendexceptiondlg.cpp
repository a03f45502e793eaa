#include "run/sendexceptiondlg.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "common/latin1.h"
#include "common/programicon.h"
#include "settings/settingsaccess.h"

namespace {

constexpr int kWidthUnits = 187;
constexpr int kHeightUnits = 106;
constexpr int kMessageWidthUnits = 173;
constexpr int kMessageHeightUnits = 28;
constexpr int kButtonWidthUnits = 50;
constexpr int kButtonHeightUnits = 14;

// Dialog units as a dialog template means them: a quarter of the average character width
// across, an eighth of the character height down.
QSize DialogUnits(const QWidget* widget, int widthUnits, int heightUnits)
{
    const QFontMetrics metrics(widget->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    return QSize(widthUnits * baseX / 4, heightUnits * baseY / 8);
}

// The value is the label's accessible name (its text); the caption describes it.
QLabel* ValueLabel(const QString& caption)
{
    auto* label = new QLabel;
    label->setAccessibleDescription(caption);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

CSendExceptionDlg::CSendExceptionDlg(QWidget* parent)
    : QDialog(parent)
    , m_pMessage(new QLabel(QStringLiteral("Error while sending to '%s'.")))
    , m_pDefaultValue(ValueLabel(QStringLiteral("Default")))
    , m_pTimeValue(ValueLabel(QStringLiteral("Time left")))
    , m_pYes(new QPushButton(QStringLiteral("Yes")))
    , m_pNo(new QPushButton(QStringLiteral("No")))
{
    setWindowTitle(QStringLiteral("Send Exception"));
    setWindowIcon(ProgramIcon());
    setObjectName(QStringLiteral("sendExceptionDlg"));
    m_pMessage->setObjectName(QStringLiteral("message"));
    m_pDefaultValue->setObjectName(QStringLiteral("defaultValue"));
    m_pTimeValue->setObjectName(QStringLiteral("timeLeft"));
    m_pYes->setObjectName(QStringLiteral("yes"));
    m_pNo->setObjectName(QStringLiteral("no"));
    connect(m_pYes, &QPushButton::clicked, this, [this] { Answer(kYes); });
    connect(m_pNo, &QPushButton::clicked, this, [this] { Answer(kNo); });
    BuildLayout();
}

CSendExceptionDlg::~CSendExceptionDlg() = default;

void CSendExceptionDlg::BuildLayout()
{
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    // An address is outside input: shown as it is, never read as markup.
    m_pMessage->setTextFormat(Qt::PlainText);
    m_pMessage->setMinimumSize(DialogUnits(this, kMessageWidthUnits, kMessageHeightUnits));
    m_pDefaultValue->setTextFormat(Qt::PlainText);
    m_pTimeValue->setTextFormat(Qt::PlainText);

    auto* question = new QLabel(QStringLiteral("Continue?"));
    question->setAlignment(Qt::AlignCenter);

    auto* defaultLabel = new QLabel(QStringLiteral("Default:"));
    auto* timeLabel = new QLabel(QStringLiteral("Time left:"));
    defaultLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(DialogUnits(this, 9, 0).width());
    facts->setVerticalSpacing(0);
    facts->addWidget(defaultLabel, 0, 0);
    facts->addWidget(m_pDefaultValue, 0, 1);
    facts->addWidget(timeLabel, 1, 0);
    facts->addWidget(m_pTimeValue, 1, 1);
    // Labels and values meet in the middle of the dialog, as the question above them does.
    facts->setColumnStretch(0, 1);
    facts->setColumnStretch(1, 1);

    const QSize buttonSize = DialogUnits(this, kButtonWidthUnits, kButtonHeightUnits);
    for (QPushButton* button : {m_pYes, m_pNo})
        button->setMinimumSize(buttonSize);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pYes);
    buttons->addSpacing(DialogUnits(this, 19, 0).width());
    buttons->addWidget(m_pNo);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMessage);
    layout->addWidget(question);
    layout->addLayout(facts);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const QSize size = DialogUnits(this, kWidthUnits, kHeightUnits);
    setMinimumSize(size);
    resize(size.expandedTo(sizeHint()));
}

void CSendExceptionDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialized) {
        m_bInitialized = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CSendExceptionDlg::InitDialog()
{
    using namespace settings;
    m_nDefault = ReadIntWriteBack(kExceptionDialogDefault);
    int timeout = ReadInt(kExceptionDialogTimeout, kExceptionDialogTimeoutPromptDefault);
    // Below one second the prompt would answer before anyone could read it.
    if (timeout < 1)
        timeout = 1;
    // A settings file that cannot be written only means the same default is read next time.
    (void)WriteInt(kExceptionDialogTimeout, timeout);

    m_strSecondsLeft = QString::number(timeout);
    QPushButton* defaultButton = m_nDefault == 0 ? m_pYes : m_pNo;
    m_strDefault = defaultButton->text();

    // The control's text is the pattern; the address replaces its "%s" as plain text, so a
    // '%' in an address is shown as it is.
    QString message = m_pMessage->text();
    const qsizetype marker = message.indexOf(QStringLiteral("%s"));
    if (marker >= 0)
        message.replace(marker, 2, FromBytes(m_strAddress));
    if (!m_strReason.empty())
        message += QLatin1Char('\n') + FromBytes(m_strReason);
    m_pMessage->setText(message);

    m_pYes->setDefault(defaultButton == m_pYes);
    m_pNo->setDefault(defaultButton == m_pNo);
    defaultButton->setFocus(Qt::OtherFocusReason);

    // A precise timer: a coarse one may tick up to 5% early, and the prompt would answer for the
    // user before the seconds it shows have passed.
    m_countdownTimerId = startTimer(kCountdownPeriodMs, Qt::PreciseTimer);

    m_pDefaultValue->setText(m_strDefault);
    m_pTimeValue->setText(m_strSecondsLeft);
}

void CSendExceptionDlg::timerEvent(QTimerEvent* event)
{
    if (m_countdownTimerId == 0 || event->timerId() != m_countdownTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    int secondsLeft = m_strSecondsLeft.toInt() - 1;
    if (secondsLeft < 0)
        secondsLeft = 0;
    m_strSecondsLeft = QString::number(secondsLeft);
    m_pTimeValue->setText(m_strSecondsLeft);
    if (secondsLeft == 0) {
        // As if the user had pressed the button: through the event queue, like a click.
        QPushButton* defaultButton = m_nDefault == 0 ? m_pYes : m_pNo;
        QTimer::singleShot(0, defaultButton, &QPushButton::click);
    }
}

void CSendExceptionDlg::reject()
{
    Answer(kNo);
}

void CSendExceptionDlg::Answer(int answer)
{
    // A countdown click still queued when the user answered must not answer a second time.
    if (m_bAnswered)
        return;
    m_bAnswered = true;
    if (m_countdownTimerId != 0) {
        killTimer(m_countdownTimerId);
        m_countdownTimerId = 0;
    }
    done(answer);
}
