#pragma once
// Models of 3dm archives: properties, settings, layers and geometry components with their
// attributes, the manifest of components, and reading and writing whole archives.
#include <brepkit/archive.h>
#include <brepkit/array.h>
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

/// The attributes of an object in a model: identifier, name, layer, material and colour, and its
/// mode (normal, hidden, locked, or part of an instance definition).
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
    ON::object_mode Mode() const { return m_mode; }
    void SetMode(ON::object_mode mode) { m_mode = mode; }
    /// True when the object belongs to an instance definition.
    bool IsInstanceDefinitionObject() const { return m_mode == ON::idef_object; }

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
    ON::object_mode m_mode = ON::normal_object;
    bool WriteItems(ON_BinaryArchive &archive) const;
    bool ReadItems(ON_BinaryArchive &archive);
};

/// A component of a model: its kind, identifier, index and name.
class BK_EXPORT ON_ModelComponent : public ON_Object {
public:
    enum class Type : unsigned char {
        Unset = 0,
        RenderMaterial = 3,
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

/// A render material. A default material has transparency, reflectivity and shine 0, index of
/// refraction 1, a grey diffuse colour (126, 126, 126) and black emission.
class BK_EXPORT ON_Material : public ON_ModelComponent {
public:
    static const ON_ClassId m_ON_Material_class_id;
    static const ON_Material Default;
    const ON_ClassId *ClassId() const override;
    ON_Material() : ON_ModelComponent(Type::RenderMaterial) {}
    ON_ModelComponent *DuplicateComponent() const override { return new ON_Material(*this); }
    ON_Object *DuplicateObject() const override { return new ON_Material(*this); }
    static const ON_Material *Cast(const ON_Object *p);
    /// The material of a reference, or none when it refers to no material.
    static const ON_Material *FromModelComponentRef(const class ON_ModelComponentReference &ref,
                                                    const ON_Material *none);

    double Transparency() const { return m_transparency; }
    double Reflectivity() const { return m_reflectivity; }
    double IndexOfRefraction() const { return m_index_of_refraction; }
    double Shine() const { return m_shine; }
    ON_Color Diffuse() const { return m_diffuse; }
    ON_Color Emission() const { return m_emission; }

    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_Color m_ambient = ON_Color(0, 0, 0);
    ON_Color m_diffuse = ON_Color(126, 126, 126);
    ON_Color m_emission = ON_Color(0, 0, 0);
    ON_Color m_specular = ON_Color(255, 255, 255);
    ON_Color m_reflection = ON_Color(255, 255, 255);
    ON_Color m_transparent = ON_Color(255, 255, 255);
    double m_index_of_refraction = 1.0;
    double m_reflectivity = 0.0;
    double m_shine = 0.0;
    double m_transparency = 0.0;
};

/// An instance definition (block): the identifiers of the model objects that make it up, and
/// how it is kept (in the model, or linked to another file).
class BK_EXPORT ON_InstanceDefinition : public ON_ModelComponent {
public:
    enum class IDEF_UPDATE_TYPE : unsigned int { Unset = 0, Static = 1, LinkedAndEmbedded = 2, Linked = 3 };
    static const ON_ClassId m_ON_InstanceDefinition_class_id;
    const ON_ClassId *ClassId() const override;
    ON_InstanceDefinition() : ON_ModelComponent(Type::InstanceDefinition) {}
    ON_ModelComponent *DuplicateComponent() const override { return new ON_InstanceDefinition(*this); }
    ON_Object *DuplicateObject() const override { return new ON_InstanceDefinition(*this); }
    static const ON_InstanceDefinition *Cast(const ON_Object *p);
    static const ON_InstanceDefinition *FromModelComponentRef(const class ON_ModelComponentReference &ref,
                                                              const ON_InstanceDefinition *none);

    const ON_SimpleArray<ON_UUID> &InstanceGeometryIdList() const { return m_object_uuid; }
    void SetInstanceGeometryIdList(const ON_SimpleArray<ON_UUID> &ids) { m_object_uuid = ids; }
    bool IsInstanceGeometryId(const ON_UUID &id) const;
    IDEF_UPDATE_TYPE InstanceDefinitionType() const { return m_type; }
    void SetInstanceDefinitionType(IDEF_UPDATE_TYPE t) { m_type = t; }
    /// True for definitions whose geometry lives in another file.
    bool IsLinkedType() const {
        return m_type == IDEF_UPDATE_TYPE::Linked || m_type == IDEF_UPDATE_TYPE::LinkedAndEmbedded;
    }

    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_wString m_description;

private:
    ON_SimpleArray<ON_UUID> m_object_uuid;
    IDEF_UPDATE_TYPE m_type = IDEF_UPDATE_TYPE::Static;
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
    /// True when the geometry belongs to an instance definition (its attributes say so).
    bool IsInstanceDefinitionGeometry() const { return m_attributes && m_attributes->IsInstanceDefinitionObject(); }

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

    /// Writes the model as held at version 4 or 8 (0 means 4); other versions are refused.
    bool Write(ON_BinaryArchive &archive, int version = 0, ON_TextLog *error_log = nullptr) const;
    bool Write(const char *filename, int version = 0, ON_TextLog *error_log = nullptr) const;
    /// Reads a model. The table filter names the tables to read (0 all, else bits of
    /// ON_3dmArchiveTableType); the object type filter the kinds of objects kept (0 all, else
    /// bits of ON::object_type). Versions 4 to 8 are read. An object that cannot be read is passed
    /// over with a warning in the log and the rest is kept. False, with a line in the log, when
    /// the archive is damaged elsewhere or of another version (nothing is kept).
    bool Read(ON_BinaryArchive &archive, unsigned int table_filter, unsigned int model_object_type_filter,
              ON_TextLog *error_log);
    bool Read(ON_BinaryArchive &archive, ON_TextLog *error_log = nullptr);
    bool Read(const char *filename, ON_TextLog *error_log = nullptr);

    /// The objects of classes this toolkit does not read (subdivision surfaces, for example) that
    /// the last Read passed over, in file order: the attributes read with each (name, identifier).
    const std::vector<ON_3dmObjectAttributes> &PassedOverObjects() const { return m_passed_over; }

    const ON_ComponentManifest &Manifest() const { return m_manifest; }
    int ActiveComponentCount(ON_ModelComponent::Type type) const;
    ON_ModelComponentReference ComponentFromId(ON_ModelComponent::Type type, const ON_UUID &id) const;
    ON_ModelComponentReference ModelGeometryComponentFromId(const ON_UUID &id) const;
    ON_ModelComponentReference ComponentFromIndex(ON_ModelComponent::Type type, int index) const;
    /// The material of the index; an empty reference when there is none.
    ON_ModelComponentReference MaterialFromIndex(int material_index) const;
    /// The material an object's attributes name: its own index when taken from the object, its
    /// layer's render material otherwise; an empty reference when that names none.
    ON_ModelComponentReference MaterialFromAttributes(const ON_3dmObjectAttributes &attributes) const;
    /// The colour an object is drawn in: its own, its layer's or its material's diffuse colour, as
    /// its colour source says (black when that names nothing).
    ON_Color WireframeColorFromAttributes(const ON_3dmObjectAttributes &attributes) const;
    /// Takes the component out of the model and its manifest; the reference removed, or an empty
    /// one when the model has no such component.
    ON_ModelComponentReference RemoveModelComponent(ON_ModelComponent::Type type, const ON_UUID &id);

    ON_String m_sStartSectionComments;
    int m_3dm_file_version = 0;
    ON_3dmProperties m_properties;
    ON_3dmSettings m_settings;

private:
    friend class ONX_ModelComponentIterator;
    const std::vector<std::shared_ptr<ON_ModelComponent>> &List(ON_ModelComponent::Type type) const;
    ON_ModelComponentReference AddOwned(std::shared_ptr<ON_ModelComponent> c, bool bResolve);
    bool ReadObjectRecord(ON_BinaryArchive &archive, unsigned int object_type_filter);
    template <class T>
    bool ReadComponentTable(ON_BinaryArchive &archive, unsigned int record_type, const ON_UUID &class_id, const char *what);
    std::vector<std::shared_ptr<ON_ModelComponent>> m_materials;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_idefs;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_layers;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_geometry;
    std::vector<std::shared_ptr<ON_ModelComponent>> m_none;
    ON_ComponentManifest m_manifest;
    std::vector<ON_3dmObjectAttributes> m_passed_over;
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
