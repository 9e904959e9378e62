/*
 * Converts text between the system code page and QString. Both directions fall back to UTF-8 when
 * that is the code page or when Qt has no converter for its name. The name and the tests based on
 * it are worked out at first use and kept while the program runs.
 */
#include "ui/code_page.h"

#include "platform/platform.h"
#include "ui/subject_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace murmuro {
namespace {

const QByteArray& codePageName()
{
    static const QByteArray name = QByteArray::fromStdString(platform::systemCodePage());
    return name;
}

bool isUtf8()
{
    static const bool utf8 = codePageName().compare("UTF-8", Qt::CaseInsensitive) == 0 ||
                             codePageName().compare("UTF8", Qt::CaseInsensitive) == 0;
    return utf8;
}

} // namespace

QString fromCodePage(std::string_view bytes)
{
    if (!isUtf8()) {
        // Made anew for each call and stateless: a text has to be passed whole, as no partial
        // character carries over to the next call.
        QStringDecoder decoder(codePageName().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toCodePage(const QString& text)
{
    if (!isUtf8()) {
        QStringEncoder encoder(codePageName().constData(), QStringEncoder::Flag::Stateless);
        if (encoder.isValid())
            return QByteArray(encoder.encode(text)).toStdString();
    }
    return text.toStdString();
}

QString subjectFromCodePage(std::string_view bytes)
{
    // Most subjects are printable ASCII: where the code page reads those bytes as themselves (asked
    // once), they are the subject as shown, with nothing to convert or to show otherwise. A start-up
    // converts thousands.
    static const bool asciiReadAsItself = [] {
        std::string printable;
        // These 95 characters are the range tested below; the two must stay equal. One character
        // read differently turns the short cut off for all subjects.
        for (char c = 0x20; c < 0x7F; ++c)
            printable += c;
        return fromCodePage(printable) == QLatin1String(printable.data(), static_cast<qsizetype>(printable.size()));
    }();
    if (asciiReadAsItself &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromStdString(subjectAsShown(fromCodePage(bytes).toStdString()));
}

} // namespace murmuro
