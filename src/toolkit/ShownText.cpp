// A value's beginning as captions, messages and cells show it.
#include "toolkit/ShownText.h"

#include <algorithm>

namespace tk {

QString shownText(QStringView text, qsizetype most)
{
    if (text.size() <= most)
        return text.toString();
    const QChar ellipsis(0x2026);
    qsizetype cut = std::max<qsizetype>(most - 1, 0);
    // Back to the start of the character the cut falls in: a few steps at most, whatever the
    // text (a run of marks longer than that is cut where it stands).
    for (int step = 0; cut > 0 && step < 16; ++step, --cut) {
        const QChar next = text[cut];
        if (!next.isLowSurrogate() && !next.isMark())
            break;
    }
    if (cut > 0 && text[cut].isLowSurrogate())
        --cut;
    return text.first(cut).toString() + ellipsis;
}

} // namespace tk
