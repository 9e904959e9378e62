/*
 * Lays a window's controls out again from stored numbers whenever its size changes. ResizeForm
 * walks the controls; the first percentage asked for makes AddForm store the window's inner size
 * and its controls' places, and later passes scale those. That first size counts as 100 percent,
 * so the controls must be at their design places by then. Records are found by window name,
 * control name and index.
 */
#include "ui/mod_resize.h"

namespace murmuro::resize {
namespace {

// (scale x value) / 100, truncated toward zero; wide enough for any window.
int scaled(int percent, int value)
{
    // For example, 87 percent of 1395 is 121365 / 100, which gives 1213.
    return static_cast<int>(static_cast<std::int64_t>(percent) * value / 100);
}

int percentOf(int current, int recorded)
{
    // A side recorded as 0 gives 0 percent instead of a division by zero.
    if (recorded == 0)
        return 0;
    return static_cast<int>(static_cast<std::int64_t>(current) * 100 / recorded);
}

} // namespace

void ModResize::ResizeForm(Form& form)
{
    // A resize that arrives during a pass is dropped, so passes never nest.
    if (busy_)
        return;
    busy_ = true;
    try {
        // The window's record is made by the first percentage a control asks for.
        if (form.top() < 30000) {
            const bool shown = form.visible();
            for (Control* control : form.controls())
                ResizeControl(*control, form);
            form.setVisible(shown);
        }
    } catch (...) {
        // Left set, the flag would turn away every later resize.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

const ResizeFormEntry& ModResize::recordOf(Form& form)
{
    if (auto at = FindForm(form))
        return forms_[*at];
    // AddForm appends, so the new record is the last one.
    AddForm(form);
    return forms_.back();
}

int ModResize::WidthPercent(Form& form) { return percentOf(form.innerWidth(), recordOf(form).width); }

int ModResize::HeightPercent(Form& form) { return percentOf(form.innerHeight(), recordOf(form).height); }

void ModResize::ResizeControl(Control& control, Form& form)
{
    // The percentages come before the lookup: on the first pass they create the records it
    // searches.
    const int H = HeightPercent(form);
    const int W = WidthPercent(form);
    const auto at = FindControl(control, form.name());
    if (!at)
        return; // every control is recorded on the first pass; one added later stays where it is
    const ResizeControlEntry& r = controls_[*at];
    int left = scaled(W, r.left);
    // A control now parked stays parked: recorded left 3100 at 50 percent becomes 1550 - 75000 =
    // -73450.
    const auto currentLeft = control.left();
    if (currentLeft && *currentLeft < 0)
        left -= kParkOffset;
    const int top = scaled(H, r.top);
    const int width = scaled(W, r.width);
    const int height = scaled(H, r.height);
    // Each attempt on its own: a control that refuses a height still gets its width and place.
    control.place(left, top, width, height);
    control.place(left, top, width);
    control.place(left, top);
}

std::optional<std::size_t> ModResize::FindForm(const Form& form) const
{
    const std::string name = form.name();
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i].name == name)
            return i;
    return std::nullopt;
}

void ModResize::AddForm(Form& form)
{
    forms_.push_back({form.name(), form.innerWidth(), form.innerHeight()});
    const std::string name = form.name();
    for (Control* control : form.controls())
        if (!FindControl(*control, name))
            AddControl(*control, name);
}

std::optional<std::size_t> ModResize::FindControl(const Control& control, const std::string& formName) const
{
    const std::string name = control.name();
    const std::optional<int> index = control.index();
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const ResizeControlEntry& e = controls_[i];
        // A control without an index matches the first record of its name.
        if (e.formName == formName && e.name == name && (!index || e.index == *index))
            return i;
    }
    return std::nullopt;
}

void ModResize::AddControl(Control& control, const std::string& formName)
{
    ResizeControlEntry e;
    e.name = control.name();
    e.index = control.index().value_or(0);
    e.formName = formName;
    e.top = control.top().value_or(0);
    e.left = control.left().value_or(0);
    // Records the place it would have unparked: -71900 becomes 3100.
    if (e.left < 0)
        e.left += kParkOffset;
    e.height = control.height().value_or(0);
    e.width = control.width().value_or(0);
    control.setIntegralHeight(false);
    controls_.push_back(std::move(e));
}

} // namespace murmuro::resize
