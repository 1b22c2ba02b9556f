#pragma once
// Models of 3dm archives: properties, settings, layers and geometry components with their
// attributes, the manifest of components, and reading and writing whole archives.
#include <brepkit/archive.h>
#include <brepkit/object.h>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

class ON_Geometry;

/// Who made and last changed the model, when, and how often it was changed.
class BK_EXPORT ON_3dmRevisionHistory {
public:
    /// Starts a revision: the creation time (first revision only) and the last edit time become
    /// now and the revision count grows by one.
    int NewRevision();
    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_wString m_sCreatedBy;
    ON_wString m_sLastEditedBy;
    struct tm m_create_time = {};
    struct tm m_last_edit_time = {};
    int m_revision_count = 0;
};

class BK_EXPORT ON_3dmNotes {
public:
    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_wString m_notes;
    bool m_bVisible = false;
    bool m_bHTML = false;
};

class BK_EXPORT ON_3dmApplication {
public:
    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_wString m_application_name;
    ON_wString m_application_URL;
    ON_wString m_application_details;
};

class BK_EXPORT ON_3dmProperties {
public:
    ON_3dmRevisionHistory m_RevisionHistory;
    ON_3dmNotes m_Notes;
    ON_3dmApplication m_Application;
};

/// Units and tolerances of the model.
class BK_EXPORT ON_3dmSettings {
public:
    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    /// Unit system code; 2 is millimetres.
    int m_unit_system = 2;
    double m_absolute_tolerance = 0.001;
    double m_angle_tolerance = ON_PI / 180.0;
    double m_relative_tolerance = 0.01;
};

/// Where an object takes its display colour from.
enum class ON_ObjectColorSource : unsigned int {
    color_from_layer = 0,
    color_from_object = 1,
    color_from_material = 2,
    color_from_parent = 3
};

/// Where an object takes its material from.
enum class ON_ObjectMaterialSource : unsigned int {
    material_from_layer = 0,
    material_from_object = 1,
    material_from_parent = 3
};

/// The attributes of an object in a model: identifier, name, layer, material and colour.
class BK_EXPORT ON_3dmObjectAttributes : public ON_Object {
public:
    static const ON_ClassId m_ON_3dmObjectAttributes_class_id;
    const ON_ClassId *ClassId() const override;
    ON_Object *DuplicateObject() const override { return new ON_3dmObjectAttributes(*this); }
    void Dump(ON_TextLog &text_log) const override;

    const ON_wString &Name() const { return m_name; }
    bool SetName(const wchar_t *name, bool bFixInvalidName = false);
    ON_ObjectColorSource ColorSource() const { return m_color_source; }
    void SetColorSource(ON_ObjectColorSource source) { m_color_source = source; }
    ON_ObjectMaterialSource MaterialSource() const { return m_material_source; }
    void SetMaterialSource(ON_ObjectMaterialSource source) { m_material_source = source; }

    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_UUID m_uuid;
    int m_layer_index = 0;
    int m_material_index = -1;
    ON_Color m_color = ON_Color(0, 0, 0);

private:
    ON_wString m_name;
    ON_ObjectColorSource m_color_source = ON_ObjectColorSource::color_from_layer;
    ON_ObjectMaterialSource m_material_source = ON_ObjectMaterialSource::material_from_layer;
};

/// A component of a model: its kind, identifier, index and name.
class BK_EXPORT ON_ModelComponent : public ON_Object {
public:
    enum class Type : unsigned char {
        Unset = 0,
        Layer = 5,
        InstanceDefinition = 12,
        ModelGeometry = 13,
        Mixed = 0xFE
    };
    ON_ModelComponent() = default;
    explicit ON_ModelComponent(Type type) : m_type(type) {}
    virtual ON_ModelComponent *DuplicateComponent() const = 0;

    Type ComponentType() const { return m_type; }
    const ON_UUID &Id() const { return m_id; }
    void SetId(const ON_UUID &id) { m_id = id; }
    int Index() const { return m_index; }
    bool IndexIsSet() const { return m_index_set; }
    void SetIndex(int index) { m_index = index; m_index_set = true; }
    const ON_wString &Name() const { return m_name; }
    void SetName(const wchar_t *name) { m_name = ON_wString(name); }

private:
    Type m_type = Type::Unset;
    ON_UUID m_id;
    int m_index = -2147483647 - 1;
    bool m_index_set = false;
    ON_wString m_name;
};

/// A layer: name, colours, parent and render material.
class BK_EXPORT ON_Layer : public ON_ModelComponent {
public:
    static const ON_ClassId m_ON_Layer_class_id;
    const ON_ClassId *ClassId() const override;
    ON_Layer() : ON_ModelComponent(Type::Layer) {}
    ON_ModelComponent *DuplicateComponent() const override { return new ON_Layer(*this); }
    ON_Object *DuplicateObject() const override { return new ON_Layer(*this); }
    static const ON_Layer *Cast(const ON_Object *p);

    ON_Color Color() const { return m_color; }
    void SetColor(ON_Color c) { m_color = c; }
    ON_Color PlotColor() const { return m_plot_color; }
    int RenderMaterialIndex() const { return m_material_index; }
    const ON_UUID &ParentLayerId() const { return m_parent_id; }

    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_Color m_color = ON_Color::UnsetColor;
    ON_Color m_plot_color = ON_Color::UnsetColor;
    int m_material_index = -1;
    ON_UUID m_parent_id;
};

/// A piece of geometry of a model with its attributes; the component may own either.
class BK_EXPORT ON_ModelGeometryComponent : public ON_ModelComponent {
public:
    static const ON_ClassId m_ON_ModelGeometryComponent_class_id;
    const ON_ClassId *ClassId() const override;
    ON_ModelGeometryComponent() : ON_ModelComponent(Type::ModelGeometry) {}
    ON_ModelGeometryComponent(const ON_ModelGeometryComponent &src);
    ON_ModelGeometryComponent &operator=(const ON_ModelGeometryComponent &src);
    ~ON_ModelGeometryComponent() override;
    ON_ModelComponent *DuplicateComponent() const override { return new ON_ModelGeometryComponent(*this); }
    ON_Object *DuplicateObject() const override { return new ON_ModelGeometryComponent(*this); }

    /// Makes (or fills the given) component over the geometry and attributes; each is owned by the
    /// component when its manage flag is set. Copies of the component always own copies of both.
    /// The component's identifier and name are those of the attributes. Null when the object is
    /// no geometry.
    static ON_ModelGeometryComponent *CreateForExperts(bool bManageGeometry, ON_Object *geometry_object,
                                                       bool bManageAttributes,
                                                       ON_3dmObjectAttributes *attributes,
                                                       ON_ModelGeometryComponent *model_geometry_component);
    /// The component of a reference when it is a geometry component, else none.
    static const ON_ModelGeometryComponent *FromModelComponentRef(const class ON_ModelComponentReference &ref,
                                                                  const ON_ModelGeometryComponent *none);

    const ON_Geometry *Geometry(const ON_Geometry *no_geometry_return_value) const;
    const ON_3dmObjectAttributes *Attributes(const ON_3dmObjectAttributes *no_attributes_return_value) const;
    /// True when the geometry belongs to an instance definition (never for models of this layer).
    bool IsInstanceDefinitionGeometry() const { return false; }

private:
    void Release();
    ON_Geometry *m_geometry = nullptr;
    bool m_manage_geometry = false;
    ON_3dmObjectAttributes *m_attributes = nullptr;
    bool m_manage_attributes = false;
};

/// A shared reference to a component held by a model; empty when it refers to nothing.
class BK_EXPORT ON_ModelComponentReference {
public:
    ON_ModelComponentReference() = default;
    explicit ON_ModelComponentReference(std::shared_ptr<ON_ModelComponent> sp) : m_sp(std::move(sp)) {}
    bool IsEmpty() const { return !m_sp; }
    const ON_ModelComponent *ModelComponent() const { return m_sp.get(); }

private:
    std::shared_ptr<ON_ModelComponent> m_sp;
};

/// One entry of a model's manifest.
class BK_EXPORT ON_ComponentManifestItem {
public:
    ON_ComponentManifestItem() = default;
    ON_ComponentManifestItem(ON_ModelComponent::Type type, int index, const ON_UUID &id, const ON_wString &name)
        : m_type(type), m_index(index), m_id(id), m_name(name) {}
    bool IsValid() const { return m_type != ON_ModelComponent::Type::Unset; }
    ON_ModelComponent::Type ComponentType() const { return m_type; }
    int Index() const { return m_index; }
    const ON_UUID &Id() const { return m_id; }
    const ON_wString &Name() const { return m_name; }

private:
    ON_ModelComponent::Type m_type = ON_ModelComponent::Type::Unset;
    int m_index = 0;
    ON_UUID m_id;
    ON_wString m_name;
};

/// The list of a model's components, in the order they were added.
class BK_EXPORT ON_ComponentManifest {
public:
    /// Number of items of the type (Mixed counts all).
    int ItemCount(ON_ModelComponent::Type type) const;
    /// The first item of the type; an invalid item when there is none.
    const ON_ComponentManifestItem &FirstItem(ON_ModelComponent::Type type) const;
    /// The item after the given one with the same type; an invalid item after the last.
    const ON_ComponentManifestItem &NextItem(const ON_ComponentManifestItem &item) const;
    const ON_ComponentManifestItem &ItemFromId(const ON_UUID &id) const;

private:
    friend class ONX_Model;
    std::vector<ON_ComponentManifestItem> m_items;
};

/// A 3dm model: start section comment, properties, settings, layers and geometry components.
class BK_EXPORT ONX_Model {
public:
    ONX_Model() = default;
    ONX_Model(const ONX_Model &) = delete;
    ONX_Model &operator=(const ONX_Model &) = delete;

    /// Forgets everything read or added.
    void Reset();

    /// Adds the default layer (name and colour) when the model has no layer; its index.
    int AddDefaultLayer(const wchar_t *layer_name, ON_Color layer_color);
    /// Adds a copy of the component. A nil identifier gets a new one; an identifier already used
    /// gets a new one when asked to resolve conflicts, else nothing is added (empty reference).
    ON_ModelComponentReference AddModelComponent(const ON_ModelComponent &model_component,
                                                 bool bResolveIdAndNameConflicts = true);
    /// Adds a component over copies of the geometry and (default when null) attributes.
    ON_ModelComponentReference AddModelGeometryComponent(const ON_Object *geometry_object,
                                                         const ON_3dmObjectAttributes *attributes,
                                                         bool bResolveIdAndNameConflicts = true);

    /// Writes the model as held; version 0 writes the newest version this toolkit writes (4).
    bool Write(ON_BinaryArchive &archive, int version = 0, ON_TextLog *error_log = nullptr) const;
    bool Write(const char *filename, int version = 0, ON_TextLog *error_log = nullptr) const;
    /// Reads a model. The table filter names the tables to read (0 all, else bits of
    /// ON_3dmArchiveTableType); the object type filter the kinds of objects kept (0 all, else
    /// bits of ON::object_type). False, with a line in the log, when the archive is damaged.
    bool Read(ON_BinaryArchive &archive, unsigned int table_filter, unsigned int model_object_type_filter,
              ON_TextLog *error_log);
    bool Read(ON_BinaryArchive &archive, ON_TextLog *error_log = nullptr);
    bool Read(const char *filename, ON_TextLog *error_log = nullptr);

    const ON_ComponentManifest &Manifest() const { return m_manifest; }
    int ActiveComponentCount(ON_ModelComponent::Type type) const;
    ON_ModelComponentReference ComponentFromId(ON_ModelComponent::Type type, const ON_UUID &id) const;
    ON_ModelComponentReference ModelGeometryComponentFromId(const ON_UUID &id) const;
    ON_ModelComponentReference ComponentFromIndex(ON_ModelComponent::Type type, int index) const;

    ON_String m_sStartSectionComments;
    int m_3dm_file_version = 0;
    ON_3dmProperties m_properties;
    ON_3dmSettings m_settings;

private:
    friend class ONX_ModelComponentIterator;
    const std::vector<std::shared_ptr<ON_ModelComponent>> &List(ON_ModelComponent::Type type) const;
    ON_ModelComponentReference AddOwned(std::shared_ptr<ON_ModelComponent> c, bool bResolve);
    bool ReadObjectRecord(ON_BinaryArchive &archive, unsigned int object_type_filter);
    std::vector<std::shared_ptr<ON_ModelComponent>> m_layers;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_geometry;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_none;
    ON_ComponentManifest m_manifest;
};

/// Walks a model's components of one type in the order they were added.
class BK_EXPORT ONX_ModelComponentIterator {
public:
    ONX_ModelComponentIterator(const ONX_Model &model, ON_ModelComponent::Type component_type);
    ON_ModelComponentReference FirstComponentReference();
    ON_ModelComponentReference NextComponentReference();
    ON_ModelComponentReference CurrentComponentReference() const;
    const ON_ModelComponent *FirstComponent() { return FirstComponentReference().ModelComponent(); }
    const ON_ModelComponent *NextComponent() { return NextComponentReference().ModelComponent(); }

private:
    const ONX_Model &m_model;
    ON_ModelComponent::Type m_type;
    size_t m_next = 0;
    ON_ModelComponentReference m_current;
};
