// The store in which a host keeps a control's properties with its layout: values by name, names
// matched without regard to case, a value equal to its default not kept.
#pragma once

#include <QString>
#include <QVariant>

#include <map>

namespace murmuro {

class PropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const
    {
        const auto it = values_.find(name.toCaseFolded());
        return it == values_.end() ? defaultValue : it->second;
    }
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = {})
    {
        if (defaultValue.isValid() && value == defaultValue)
            values_.erase(name.toCaseFolded());
        else
            values_[name.toCaseFolded()] = value;
    }
    bool contains(const QString& name) const { return values_.count(name.toCaseFolded()) != 0; }
    std::size_t size() const { return values_.size(); }

private:
    std::map<QString, QVariant> values_;
};

} // namespace murmuro
