// Proportional layout: the first pass records every control's place and size with the window's
// inner size; every pass then places every control from its record, scaled by how much the inner
// width and height have changed, in whole percentages. Passes compute from the records, never from
// where controls are, so shrinking and growing back gives the recorded layout exactly.
// No toolkit here: the window hands its controls over through the two interfaces below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmuro::resize {

// A control as a pass sees it. Every read and every placement may fail (an image list or a timer
// has no place): a failed read gives nullopt, a refused placement false. Values are twips from the
// top-left corner of the control's container.
class Control {
public:
    virtual ~Control() = default;
    virtual std::string name() const = 0;
    // The index within its control array; nullopt for a control that is not in one.
    virtual std::optional<int> index() const = 0;
    virtual std::optional<int> left() const = 0;
    virtual std::optional<int> top() const = 0;
    virtual std::optional<int> width() const = 0;
    virtual std::optional<int> height() const = 0;
    virtual bool place(int left, int top, int width, int height) = 0;
    virtual bool place(int left, int top, int width) = 0;
    virtual bool place(int left, int top) = 0;
    // List-type controls snap their height to whole rows; recording switches that off.
    virtual void setIntegralHeight(bool) {}
};

class Form {
public:
    virtual ~Form() = default;
    virtual std::string name() const = 0;
    virtual int innerWidth() const = 0;  // twips
    virtual int innerHeight() const = 0; // twips
    virtual int top() const = 0;         // twips, on the screen
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    // Every control, hidden ones and those inside frames too, in the window's order.
    virtual std::vector<Control*> controls() = 0;
};

struct ResizeFormEntry {
    std::string name;
    int width = 0, height = 0;
};

struct ResizeControlEntry {
    std::string name;
    int index = 0;
    std::string formName;
    int top = 0, left = 0, height = 0, width = 0;
};

// A negative Left counts as a control parked this far to the left of its place.
inline constexpr int kParkOffset = 75000;

class ModResize {
public:
    void ResizeForm(Form& form);
    void ResizeControl(Control& control, Form& form);

    std::optional<std::size_t> FindForm(const Form& form) const;
    void AddForm(Form& form);
    std::optional<std::size_t> FindControl(const Control& control, const std::string& formName) const;
    void AddControl(Control& control, const std::string& formName);
    int WidthPercent(Form& form);
    int HeightPercent(Form& form);

    const std::vector<ResizeFormEntry>& forms() const { return forms_; }
    const std::vector<ResizeControlEntry>& controls() const { return controls_; }
    bool busy() const { return busy_; }

private:
    const ResizeFormEntry& recordOf(Form& form);
    std::vector<ResizeFormEntry> forms_;
    std::vector<ResizeControlEntry> controls_;
    bool busy_ = false;
};

} // namespace murmuro::resize
