#include "ui/arrival_notices.h"

namespace murmuro {

std::optional<ArrivalNotices::Notice> ArrivalNotices::arrived(const std::vector<Arrival>& newestFirst,
                                                               Clock::time_point now)
{
    if (newestFirst.empty())
        return std::nullopt;
    Notice notice;
    auto joined = open_.find(last_);
    if (joined != open_.end() && now - joined->second.at < kTogether) {
        notice.handle = last_;
        notice.count = joined->second.count;
    } else {
        notice.handle = next_++;
    }
    notice.count += static_cast<int>(newestFirst.size());
    notice.newestKey = newestFirst.front().key;
    // One message: the program's name over its subject; several: how many, over the newest subject.
    notice.title = notice.count == 1 ? programName_ : std::to_string(notice.count) + " new messages";
    notice.text = newestFirst.front().subject;
    open_[notice.handle] = Open{notice.count, notice.newestKey, now};
    last_ = notice.handle;
    // A desktop that never says its notices closed must not make this grow.
    while (open_.size() > 64)
        open_.erase(open_.begin());
    return notice;
}

std::optional<int> ArrivalNotices::withdrawn(const std::string& key)
{
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->second.newestKey != key)
            continue;
        const int handle = it->first;
        ended(handle);
        return handle;
    }
    return std::nullopt;
}

void ArrivalNotices::ended(int handle)
{
    open_.erase(handle);
    if (last_ == handle)
        last_ = 0;
}

} // namespace murmuro
