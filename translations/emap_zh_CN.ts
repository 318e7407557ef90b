<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AddCustomizedMapDlg</name>
    <message>
        <source>Add customized map</source>
        <translation>添加自定义地图</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>AddGisMapDlg</name>
    <message>
        <source>Add gis map</source>
        <translation>添加GIS地图</translation>
    </message>
    <message>
        <source>New gis</source>
        <translation>新建GIS</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>AlarmListModel</name>
    <message>
        <source>Acknowledged</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像机</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
</context>
<context>
    <name>AlarmListWidget</name>
    <message>
        <source>Alarms</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Show on map</source>
        <translation>在地图上显示</translation>
    </message>
    <message>
        <source>Acknowledge</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Live video</source>
        <translation>实时视频</translation>
    </message>
    <message>
        <source>Unacknowledged alarms: %1</source>
        <translation>未确认报警：%1</translation>
    </message>
    <message>
        <source>New alarm: %1 — %2</source>
        <translation>新报警：%1 — %2</translation>
    </message>
</context>
<context>
    <name>ChannelNodePropertyWidget</name>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Channel ID</source>
        <translation>通道编号</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>经度</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>纬度</translation>
    </message>
</context>
<context>
    <name>ClientWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>关于(&amp;A)</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>关于 %1</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;%1&lt;/b&gt; %2&lt;/p&gt;&lt;p&gt;Reference client of the electronic-map page: maps, cameras and live video for the control room.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;%1&lt;/b&gt; %2&lt;/p&gt;&lt;p&gt;电子地图页面的参考客户端：为监控中心提供地图、摄像机和实时视频。&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>CompassBar</name>
    <message>
        <source>Zoom to fit (Ctrl+0)</source>
        <translation>缩放至适合窗口 (Ctrl+0)</translation>
    </message>
</context>
<context>
    <name>ConfigCommand</name>
    <message>
        <source>Use --export FILE, or --import FILE with at most one of --merge and --replace, and --dry-run.</source>
        <translation>请使用 --export FILE，或 --import FILE 并至多选用 --merge 与 --replace 之一，以及 --dry-run。</translation>
    </message>
</context>
<context>
    <name>ConfigMenu</name>
    <message>
        <source>&amp;Export configuration...</source>
        <translation>导出配置(&amp;E)...</translation>
    </message>
    <message>
        <source>&amp;Import configuration...</source>
        <translation>导入配置(&amp;I)...</translation>
    </message>
    <message>
        <source>Export configuration</source>
        <translation>导出配置</translation>
    </message>
    <message>
        <source>Map configuration (*.zip)</source>
        <translation>地图配置 (*.zip)</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>正在导出...</translation>
    </message>
    <message>
        <source>The map configuration was written to %1.</source>
        <translation>地图配置已写入 %1。</translation>
    </message>
    <message>
        <source>Import configuration</source>
        <translation>导入配置</translation>
    </message>
    <message>
        <source>Save or give up your edits before importing.</source>
        <translation>导入前请先保存或放弃您的编辑。</translation>
    </message>
    <message>
        <source>Map configuration or placements (*.zip *.csv)</source>
        <translation>地图配置或布点表 (*.zip *.csv)</translation>
    </message>
    <message>
        <source>Merge the file&apos;s maps with these maps (maps of the same GUID are replaced), or replace every map?</source>
        <translation>将文件中的地图与这里的地图合并（GUID 相同的地图被替换），还是替换全部地图？</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>合并</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Import %1? %2 added, %3 changed, %4 removed.</source>
        <translation>导入 %1？新增 %2 项，修改 %3 项，删除 %4 项。</translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation>正在导入...</translation>
    </message>
    <message>
        <source>The map configuration was imported.</source>
        <translation>地图配置已导入。</translation>
    </message>
</context>
<context>
    <name>CustomizeMapNodePropertyWidget</name>
    <message>
        <source>Browse…</source>
        <translation>浏览…</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Choose map picture</source>
        <translation>选择地图图片</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.bmp *.gif *.svg)</source>
        <translation>图片 (*.png *.jpg *.jpeg *.bmp *.gif *.svg)</translation>
    </message>
</context>
<context>
    <name>CustomizeMapView</name>
    <message>
        <source>Zoom to fit</source>
        <translation>缩放至适合窗口</translation>
    </message>
</context>
<context>
    <name>EMapConfigExchange</name>
    <message>
        <source>map &quot;%1&quot; (%2)</source>
        <translation>地图“%1”（%2）</translation>
    </message>
    <message>
        <source>channel %1 &quot;%2&quot; on map %3 (%4)</source>
        <translation>地图 %3 上的通道 %1“%2”（%4）</translation>
    </message>
    <message>
        <source>Cannot write the picture %1: %2; nothing was imported.</source>
        <translation>无法写入图片 %1：%2；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1, entry %2: item %3 names the channel &quot;%4&quot;, which neither the file nor the database lists; nothing was imported.</source>
        <translation>%1，条目 %2：项 %3 引用的通道“%4”既不在文件中，也不在数据库中；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1: map %2 has the GUID of a stored item; nothing was imported.</source>
        <translation>%1：地图 %2 的 GUID 与已存储的项相同；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1: item %2 has the GUID of a stored map; nothing was imported.</source>
        <translation>%1：项 %2 的 GUID 与已存储的地图相同；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1: with the stored maps, the parents of map %2 would form a loop; nothing was imported.</source>
        <translation>%1：与已存储的地图合并后，地图 %2 的上级将形成循环；未导入任何内容。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2.</source>
        <translation>无法打开 %1：%2。</translation>
    </message>
    <message>
        <source>%1 is too large for a placements file.</source>
        <translation>%1 太大，不能作为布点文件。</translation>
    </message>
    <message>
        <source>%1, line %2: %3; nothing was imported.</source>
        <translation>%1，第 %2 行：%3；未导入任何内容。</translation>
    </message>
    <message>
        <source>several maps are called &quot;%1&quot;; use its GUID</source>
        <translation>有多个地图名为“%1”，请使用其 GUID</translation>
    </message>
    <message>
        <source>no map &quot;%1&quot;</source>
        <translation>没有地图“%1”</translation>
    </message>
    <message>
        <source>map &quot;%1&quot; is a GIS map and needs longitude and latitude</source>
        <translation>地图“%1”是 GIS 地图，需要经度和纬度</translation>
    </message>
    <message>
        <source>map &quot;%1&quot; is a picture map and needs x and y</source>
        <translation>地图“%1”是图片地图，需要 x 和 y</translation>
    </message>
    <message>
        <source>unknown channel &quot;%1&quot;</source>
        <translation>未知通道“%1”</translation>
    </message>
    <message>
        <source>channel &quot;%1&quot; is placed on that map twice</source>
        <translation>通道“%1”在该地图上出现了两次</translation>
    </message>
    <message>
        <source>Added: %1</source>
        <translation>新增：%1</translation>
    </message>
    <message>
        <source>Changed: %1</source>
        <translation>修改：%1</translation>
    </message>
    <message>
        <source>Removed: %1</source>
        <translation>删除：%1</translation>
    </message>
    <message>
        <source>Pictures written: %1</source>
        <translation>写入的图片：%1</translation>
    </message>
    <message>
        <source>Channels added: %1</source>
        <translation>新增的通道：%1</translation>
    </message>
    <message>
        <source>Reading the maps</source>
        <translation>正在读取地图</translation>
    </message>
    <message>
        <source>Reading the pictures</source>
        <translation>正在读取图片</translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation>正在写入 %1</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>正在读取 %1</translation>
    </message>
    <message>
        <source>Writing the maps</source>
        <translation>正在写入地图</translation>
    </message>
</context>
<context>
    <name>EMapConfigFile</name>
    <message>
        <source>%1, entry %2: %3</source>
        <translation>%1，条目 %2：%3</translation>
    </message>
    <message>
        <source>not valid JSON at byte %1 (%2)</source>
        <translation>不是有效的 JSON（第 %1 字节：%2）</translation>
    </message>
    <message>
        <source>not a JSON object</source>
        <translation>不是 JSON 对象</translation>
    </message>
    <message>
        <source>not a map configuration</source>
        <translation>不是地图配置</translation>
    </message>
    <message>
        <source>no valid version</source>
        <translation>没有有效的版本号</translation>
    </message>
    <message>
        <source>written by a newer version of the program (manifest version %1; this version reads up to %2)</source>
        <translation>由更新版本的程序写入（清单版本 %1；本版本最高可读 %2）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a list</source>
        <translation>“%1”不是列表</translation>
    </message>
    <message>
        <source>%1 %2 has a malformed GUID &quot;%3&quot;</source>
        <translation>%1 %2 的 GUID“%3”格式错误</translation>
    </message>
    <message>
        <source>%1 %2: the GUID %3 is used twice</source>
        <translation>%1 %2：GUID %3 被使用了两次</translation>
    </message>
    <message>
        <source>map %1: the field &quot;%2&quot; is missing or of the wrong type</source>
        <translation>地图 %1：字段“%2”缺失或类型错误</translation>
    </message>
    <message>
        <source>map</source>
        <translation>地图</translation>
    </message>
    <message>
        <source>map %1 (%2) has an unknown kind %3</source>
        <translation>地图 %1（%2）的类型 %3 未知</translation>
    </message>
    <message>
        <source>map %1 names a parent map %2 that is not in the file</source>
        <translation>地图 %1 引用的上级地图 %2 不在文件中</translation>
    </message>
    <message>
        <source>the parents of map %1 form a loop</source>
        <translation>地图 %1 的上级形成循环</translation>
    </message>
    <message>
        <source>item %1: the field &quot;%2&quot; is missing or of the wrong type</source>
        <translation>项 %1：字段“%2”缺失或类型错误</translation>
    </message>
    <message>
        <source>item</source>
        <translation>项</translation>
    </message>
    <message>
        <source>item %1 (%2) is not a channel with an identifier</source>
        <translation>项 %1（%2）不是带标识的通道</translation>
    </message>
    <message>
        <source>item %1 names a map %2 that is not in the file</source>
        <translation>项 %1 引用的地图 %2 不在文件中</translation>
    </message>
    <message>
        <source>channel %1 is malformed or listed twice</source>
        <translation>通道 %1 格式错误或重复列出</translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation>无法写入 %1：%2。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2.</source>
        <translation>无法打开 %1：%2。</translation>
    </message>
    <message>
        <source>%1 is not a map configuration file (%2).</source>
        <translation>%1 不是地图配置文件（%2）。</translation>
    </message>
    <message>
        <source>%1 holds %2 entries, more than the %3 allowed.</source>
        <translation>%1 含有 %2 个条目，超过允许的 %3 个。</translation>
    </message>
    <message>
        <source>%1, entry &quot;%2&quot;: unsafe path (absolute or with &quot;..&quot;); nothing was imported.</source>
        <translation>%1，条目“%2”：路径不安全（绝对路径或含“..”）；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1, entry &quot;%2&quot;: %3.</source>
        <translation>%1，条目“%2”：%3。</translation>
    </message>
    <message>
        <source>%1, entry &quot;%2&quot;: too large when unpacked (%3 bytes from %4); nothing was imported.</source>
        <translation>%1，条目“%2”：解压后过大（由 %4 字节解压为 %3 字节）；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1, entry &quot;%2&quot;: present twice.</source>
        <translation>%1，条目“%2”：出现了两次。</translation>
    </message>
    <message>
        <source>%1, entry &quot;%2&quot; is damaged (%3); nothing was imported.</source>
        <translation>%1，条目“%2”已损坏（%3）；未导入任何内容。</translation>
    </message>
    <message>
        <source>%1 is not a map configuration file: it has no %2.</source>
        <translation>%1 不是地图配置文件：其中没有 %2。</translation>
    </message>
    <message>
        <source>%1: the picture &quot;%2&quot; of map %3 is missing; nothing was imported.</source>
        <translation>%1：地图 %3 的图片“%2”缺失；未导入任何内容。</translation>
    </message>
</context>
<context>
    <name>EMapEditHistory</name>
    <message>
        <source>unnamed item</source>
        <translation>未命名元素</translation>
    </message>
    <message>
        <source>view change of %1</source>
        <translation>%1 的视图变更</translation>
    </message>
    <message>
        <source>deletion of %1</source>
        <translation>删除 %1</translation>
    </message>
    <message>
        <source>deletion of %1 items</source>
        <translation>删除 %1 个元素</translation>
    </message>
    <message>
        <source>adding %1</source>
        <translation>添加 %1</translation>
    </message>
    <message>
        <source>adding %1 items</source>
        <translation>添加 %1 个元素</translation>
    </message>
    <message>
        <source>move of %1</source>
        <translation>移动 %1</translation>
    </message>
    <message>
        <source>move of %1 items</source>
        <translation>移动 %1 个元素</translation>
    </message>
    <message>
        <source>rename of %1</source>
        <translation>重命名 %1</translation>
    </message>
    <message>
        <source>change of %1</source>
        <translation>修改 %1</translation>
    </message>
    <message>
        <source>changes of %1 items</source>
        <translation>修改 %1 个元素</translation>
    </message>
</context>
<context>
    <name>EMapOtherItemListModel</name>
    <message>
        <source>Hot region</source>
        <translation>热区</translation>
    </message>
</context>
<context>
    <name>EMapPageToolBar</name>
    <message>
        <source>Preview Map</source>
        <translation>预览地图</translation>
    </message>
    <message>
        <source>Edit Map</source>
        <translation>编辑地图</translation>
    </message>
    <message>
        <source>Delete Map</source>
        <translation>删除地图</translation>
    </message>
    <message>
        <source>Delete Item</source>
        <translation>删除元素</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
</context>
<context>
    <name>EMapPlacements</name>
    <message>
        <source>%1, line %2: the text is not UTF-8.</source>
        <translation>%1，第 %2 行：文本不是 UTF-8 编码。</translation>
    </message>
    <message>
        <source>%1, line %2: a quote inside a field that is not quoted.</source>
        <translation>%1，第 %2 行：未加引号的字段中含有引号。</translation>
    </message>
    <message>
        <source>%1, line %2: text after a closing quote.</source>
        <translation>%1，第 %2 行：右引号后还有文本。</translation>
    </message>
    <message>
        <source>%1, line %2: a quote is never closed.</source>
        <translation>%1，第 %2 行：引号没有闭合。</translation>
    </message>
    <message>
        <source>%1: no header line.</source>
        <translation>%1：没有标题行。</translation>
    </message>
    <message>
        <source>%1, line %2: the columns must be %3.</source>
        <translation>%1，第 %2 行：列必须为 %3。</translation>
    </message>
    <message>
        <source>%1, line %2: %3 columns instead of %4.</source>
        <translation>%1，第 %2 行：有 %3 列，而不是 %4 列。</translation>
    </message>
    <message>
        <source>%1, line %2: &quot;%3&quot; is not a number.</source>
        <translation>%1，第 %2 行：“%3”不是数字。</translation>
    </message>
    <message>
        <source>%1, line %2: a placement needs a map, a channel and either x and y or longitude and latitude.</source>
        <translation>%1，第 %2 行：每个布点需要地图、通道，以及 x 和 y 或经度和纬度。</translation>
    </message>
</context>
<context>
    <name>EMapTree</name>
    <message>
        <source>The channel list cannot be read: %1.</source>
        <translation>无法读取通道列表：%1。</translation>
    </message>
    <message>
        <source>The channel list was not saved: %1.</source>
        <translation>通道列表未保存：%1。</translation>
    </message>
    <message>
        <source>No map database is open.</source>
        <translation>没有打开的地图数据库。</translation>
    </message>
    <message>
        <source>The file %1 is not a map database; it was left untouched.</source>
        <translation>文件 %1 不是地图数据库，未对其做任何改动。</translation>
    </message>
    <message>
        <source>The map database %1 is damaged (%2); it was left untouched.</source>
        <translation>地图数据库 %1 已损坏（%2），未对其做任何改动。</translation>
    </message>
    <message>
        <source>its schema version reads &quot;%1&quot;, which no upgrade wrote</source>
        <translation>其架构版本为“%1”，并非升级所写</translation>
    </message>
    <message>
        <source>The map database %1 is read-only.</source>
        <translation>地图数据库 %1 是只读的。</translation>
    </message>
    <message>
        <source>The map database %1 is in use by another program.</source>
        <translation>地图数据库 %1 正被其他程序使用。</translation>
    </message>
    <message>
        <source>The disk holding the map database %1 is full.</source>
        <translation>地图数据库 %1 所在的磁盘已满。</translation>
    </message>
    <message>
        <source>The map database %1 cannot be read or written (%2).</source>
        <translation>无法读写地图数据库 %1（%2）。</translation>
    </message>
    <message>
        <source>The map database %1 reported an error: %2.</source>
        <translation>地图数据库 %1 报告错误：%2。</translation>
    </message>
    <message>
        <source>The map database %1 is read-only and holds no maps.</source>
        <translation>地图数据库 %1 是只读的，且其中没有地图。</translation>
    </message>
    <message>
        <source>Cannot create the map database %1: %2.</source>
        <translation>无法创建地图数据库 %1：%2。</translation>
    </message>
    <message>
        <source>The map database %1 was written by a newer version of the program (schema %2; this version reads up to %3); it was left untouched.</source>
        <translation>地图数据库 %1 由更新版本的程序写入（结构版本 %2；本版本最高只能读取 %3），未对其做任何改动。</translation>
    </message>
    <message>
        <source>No map database file is configured.</source>
        <translation>未配置地图数据库文件。</translation>
    </message>
    <message>
        <source>Cannot open the map database %1: %2.</source>
        <translation>无法打开地图数据库 %1：%2。</translation>
    </message>
    <message>
        <source>The maps were not saved. %1</source>
        <translation>地图未保存。%1</translation>
    </message>
    <message>
        <source>The maps were changed on another workstation or by another program after they were loaded; your edits were not saved, so as not to overwrite those changes. Choose &quot;Don&apos;t save&quot; to load the current maps, then make your edits again.</source>
        <translation>地图在载入后已被另一台工作站或其他程序修改；为避免覆盖这些修改，您的编辑未保存。请选择“不保存”以载入当前地图，然后重新编辑。</translation>
    </message>
    <message>
        <source>The database address %1 contains a password. Remove it and give the password in PGPASSWORD or the password file (~/.pgpass or PGPASSFILE).</source>
        <translation>数据库地址 %1 中含有密码。请删除密码，并通过 PGPASSWORD 或密码文件（~/.pgpass 或 PGPASSFILE）提供密码。</translation>
    </message>
    <message>
        <source>The database address %1 is not a valid postgresql:// address.</source>
        <translation>数据库地址 %1 不是有效的 postgresql:// 地址。</translation>
    </message>
    <message>
        <source>The database address %1 names more than one database.</source>
        <translation>数据库地址 %1 指定了多个数据库。</translation>
    </message>
    <message>
        <source>The database address %1 has an option that cannot be used: %2.</source>
        <translation>数据库地址 %1 含有不能使用的选项：%2。</translation>
    </message>
    <message>
        <source>The PostgreSQL driver of Qt (QPSQL) is not installed.</source>
        <translation>未安装 Qt 的 PostgreSQL 驱动（QPSQL）。</translation>
    </message>
    <message>
        <source>Cannot connect to the map database %1: %2</source>
        <translation>无法连接地图数据库 %1：%2</translation>
    </message>
    <message>
        <source>The map database %1 cannot be reached (%2).</source>
        <translation>无法访问地图数据库 %1（%2）。</translation>
    </message>
</context>
<context>
    <name>EMapUndoControls</name>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>撤销%1</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>重做%1</translation>
    </message>
</context>
<context>
    <name>EMapView</name>
    <message>
        <source>New region</source>
        <translation>新建热区</translation>
    </message>
</context>
<context>
    <name>FieldsOfViewSwitch</name>
    <message>
        <source>Show fields of view</source>
        <translation>显示视场</translation>
    </message>
</context>
<context>
    <name>GisBridge</name>
    <message>
        <source>Outline (offline)</source>
        <translation>轮廓底图（离线）</translation>
    </message>
    <message>
        <source>The tiles of &quot;%1&quot; cannot be loaded; the built-in outline is shown instead.</source>
        <translation>无法加载“%1”的瓦片；已改为显示内置轮廓底图。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>GisMapNodePropertyWidget</name>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>经度</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>纬度</translation>
    </message>
    <message>
        <source>Zoom level</source>
        <translation>缩放级别</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Enter a longitude from -180 to 180 degrees.</source>
        <translation>请输入 -180 到 180 度之间的经度。</translation>
    </message>
    <message>
        <source>Enter a latitude from -90 to 90 degrees.</source>
        <translation>请输入 -90 到 90 度之间的纬度。</translation>
    </message>
    <message>
        <source>Enter a whole number from 1 to 19 for the zoom level.</source>
        <translation>请输入 1 到 19 之间的整数作为缩放级别。</translation>
    </message>
</context>
<context>
    <name>GisPlanPointsDialog</name>
    <message>
        <source>Place plan by control points</source>
        <translation>按控制点放置平面图</translation>
    </message>
    <message>
        <source>Give three points of the picture, in its pixels from the top-left corner, and the longitude and latitude of each on the map. The points must not lie on a line.</source>
        <translation>给出图片上的三个点（以距左上角的像素计）以及每个点在地图上的经度和纬度。这些点不能在一条直线上。</translation>
    </message>
    <message>
        <source>Picture x</source>
        <translation>图片 x</translation>
    </message>
    <message>
        <source>Picture y</source>
        <translation>图片 y</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>经度</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>纬度</translation>
    </message>
    <message>
        <source>Point %1</source>
        <translation>点 %1</translation>
    </message>
    <message>
        <source>Enter a number in every field.</source>
        <translation>请在每个字段中输入数字。</translation>
    </message>
    <message>
        <source>Longitudes lie from -180 to 180 and latitudes from -85 to 85, for the points and for every corner of the plan.</source>
        <translation>经度范围为 -180 到 180，纬度范围为 -85 到 85，控制点和平面图的每个角都须在此范围内。</translation>
    </message>
    <message>
        <source>The three points lie on a line or too close to one: choose points far apart, not in a row, on the picture and on the map alike.</source>
        <translation>三个点在一条直线上或过于接近直线：请在图片上和地图上都选择相距较远、不在一条直线上的点。</translation>
    </message>
    <message>
        <source>The plan would be smaller than half a metre or larger than 100 km on the ground: check the points.</source>
        <translation>平面图在地面上将小于半米或大于 100 公里：请检查这些点。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>GisTileSource</name>
    <message>
        <source>The tile source %1 is neither an MBTiles file nor an http or https URL template.</source>
        <translation>瓦片来源 %1 既不是 MBTiles 文件，也不是 http 或 https 网址模板。</translation>
    </message>
    <message>
        <source>The tile URL must not carry a user name or password; give the tile server&apos;s address only.</source>
        <translation>瓦片网址不得包含用户名或密码；请只填写瓦片服务器的地址。</translation>
    </message>
    <message>
        <source>The tile URL %1 uses {%2}; it may use {z}, {x}, {y} or {-y}, {s} (or {s:a,b,c}) and {r}.</source>
        <translation>瓦片网址 %1 使用了 {%2}；只能使用 {z}、{x}、{y} 或 {-y}、{s}（或 {s:a,b,c}）和 {r}。</translation>
    </message>
    <message>
        <source>The tile URL %1 needs {z}, {x} and {y} (or {-y}).</source>
        <translation>瓦片网址 %1 必须包含 {z}、{x} 和 {y}（或 {-y}）。</translation>
    </message>
    <message>
        <source>The tile URL %1 may use only {s} in its host name.</source>
        <translation>瓦片网址 %1 的主机名中只能使用 {s}。</translation>
    </message>
    <message>
        <source>The tile URL %1 uses {s} but no subdomains are set.</source>
        <translation>瓦片网址 %1 使用了 {s}，但没有设置子域名。</translation>
    </message>
    <message>
        <source>The tile URL %1 gives {s} an empty list of subdomains.</source>
        <translation>瓦片网址 %1 为 {s} 给出的子域名列表为空。</translation>
    </message>
    <message>
        <source>The tile URL %1 gives {s} two different lists of subdomains.</source>
        <translation>瓦片网址 %1 为 {s} 给出了两个不同的子域名列表。</translation>
    </message>
    <message>
        <source>The tile URL %1 has a list of subdomains that is not closed: write {s:a,b,c}, without braces or &apos;;&apos; inside.</source>
        <translation>瓦片网址 %1 中的子域名列表没有闭合：请写成 {s:a,b,c}，其中不要有花括号或“;”。</translation>
    </message>
    <message>
        <source>The tile subdomain &quot;%1&quot; does not make a valid host name.</source>
        <translation>瓦片子域名“%1”无法构成有效的主机名。</translation>
    </message>
    <message>
        <source>The tile URL %1 is not an http or https address with a host name.</source>
        <translation>瓦片网址 %1 不是带主机名的 http 或 https 地址。</translation>
    </message>
    <message>
        <source>The tile file %1 cannot be read as MBTiles: %2</source>
        <translation>无法将瓦片文件 %1 作为 MBTiles 读取：%2</translation>
    </message>
    <message>
        <source>it holds no tiles</source>
        <translation>其中没有瓦片</translation>
    </message>
    <message>
        <source>The tile file %1 holds vector tiles (%2), which the GIS map cannot show.</source>
        <translation>瓦片文件 %1 包含矢量瓦片（%2），GIS 地图无法显示。</translation>
    </message>
    <message>
        <source>The WMS address %1 is not an http or https address with a host name.</source>
        <translation>WMS 地址 %1 不是带主机名的 http 或 https 地址。</translation>
    </message>
    <message>
        <source>The WMS address %1 names no LAYERS.</source>
        <translation>WMS 地址 %1 没有指定 LAYERS。</translation>
    </message>
    <message>
        <source>The WMS address %1 asks for version %2; the GIS map speaks 1.1.1 and 1.3.0.</source>
        <translation>WMS 地址 %1 要求版本 %2；GIS 地图只支持 1.1.1 和 1.3.0。</translation>
    </message>
    <message>
        <source>The WMS address %1 asks for the format %2, which is no image.</source>
        <translation>WMS 地址 %1 要求的格式 %2 不是图像格式。</translation>
    </message>
</context>
<context>
    <name>ItemPlacementFields</name>
    <message>
        <source>Longitude</source>
        <translation>经度</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>纬度</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source> m</source>
        <translation> 米</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Field of view</source>
        <translation>视场角</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>距离</translation>
    </message>
</context>
<context>
    <name>LeftBar</name>
    <message>
        <source>New map</source>
        <translation>新建地图</translation>
    </message>
    <message>
        <source>New gis map</source>
        <translation>新建GIS地图</translation>
    </message>
    <message>
        <source>Customized map</source>
        <translation>自定义地图</translation>
    </message>
    <message>
        <source>Gis map</source>
        <translation>GIS地图</translation>
    </message>
    <message>
        <source>Maps</source>
        <translation>地图</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Add New Map</source>
        <translation>添加新地图</translation>
    </message>
    <message>
        <source>Input video name</source>
        <translation>输入视频名称</translation>
    </message>
</context>
<context>
    <name>LiveStateMark</name>
    <message>
        <source>online</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>offline (%1)</source>
        <translation>离线（%1）</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Channel: %1</source>
        <translation>通道：%1</translation>
    </message>
    <message>
        <source>State: %1</source>
        <translation>状态：%1</translation>
    </message>
    <message>
        <source>Since: %1</source>
        <translation>开始于：%1</translation>
    </message>
    <message>
        <source>Latest alarm: %1 (%2)</source>
        <translation>最新报警：%1（%2）</translation>
    </message>
    <message>
        <source>Acknowledged</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Cameras: %1</source>
        <translation>摄像机：%1</translation>
    </message>
    <message>
        <source>Offline: %1</source>
        <translation>离线：%1</translation>
    </message>
    <message>
        <source>Active alarms: %1</source>
        <translation>活动报警：%1</translation>
    </message>
    <message>
        <source>Unacknowledged: %1</source>
        <translation>未确认：%1</translation>
    </message>
</context>
<context>
    <name>MapAreaHint</name>
    <message>
        <source>Choose a map in the list on the left to show it here.</source>
        <translation>在左侧列表中选择一张地图，即可在此显示。</translation>
    </message>
    <message>
        <source>There is no map yet. Click &quot;Edit Map&quot; in the toolbar, then &quot;Add New Map&quot; at the top of the list on the left.</source>
        <translation>尚无地图。请点击工具栏中的“编辑地图”，然后点击左侧列表顶部的“添加新地图”。</translation>
    </message>
</context>
<context>
    <name>MapItemMenu</name>
    <message>
        <source>Live video</source>
        <translation>实时视频</translation>
    </message>
    <message>
        <source>Open map</source>
        <translation>打开地图</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>属性</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>重命名...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Zoom to fit</source>
        <translation>缩放至适合窗口</translation>
    </message>
    <message>
        <source>Add hot region here...</source>
        <translation>在此添加热区...</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称:</translation>
    </message>
    <message>
        <source>Place plan on the map</source>
        <translation>将平面图放到地图上</translation>
    </message>
    <message>
        <source>Place plan by control points...</source>
        <translation>按控制点放置平面图...</translation>
    </message>
    <message>
        <source>Take plan off the map</source>
        <translation>从地图上移除平面图</translation>
    </message>
</context>
<context>
    <name>MapItemAccessible</name>
    <message>
        <source>%1, %2, %3</source>
        <translation>%1，%2，%3</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
</context>
<context>
    <name>MapPictureNote</name>
    <message>
        <source>Picture not found: %1</source>
        <translation>找不到图片：%1</translation>
    </message>
    <message>
        <source>Put the file back, or choose another picture in the map&apos;s properties.</source>
        <translation>请将文件放回原处，或在地图属性中选择其他图片。</translation>
    </message>
    <message>
        <source>Picture is not a regular file: %1</source>
        <translation>图片不是普通文件：%1</translation>
    </message>
    <message>
        <source>Choose a picture file in the map&apos;s properties.</source>
        <translation>请在地图属性中选择一个图片文件。</translation>
    </message>
    <message>
        <source>Picture not readable: %1</source>
        <translation>无法读取图片：%1</translation>
    </message>
    <message>
        <source>Let the client read the file, or choose another picture in the map&apos;s properties.</source>
        <translation>请授予客户端读取该文件的权限，或在地图属性中选择其他图片。</translation>
    </message>
    <message>
        <source>Picture is not an image: %1</source>
        <translation>图片文件不是图像：%1</translation>
    </message>
    <message>
        <source>Choose a PNG, JPEG, BMP, GIF or SVG picture in the map&apos;s properties.</source>
        <translation>请在地图属性中选择 PNG、JPEG、BMP、GIF 或 SVG 图片。</translation>
    </message>
    <message>
        <source>Picture is damaged: %1</source>
        <translation>图片已损坏：%1</translation>
    </message>
    <message>
        <source>Picture too large: %1×%2, the limit is %3 MB (setting map/pictureLimitMB)</source>
        <translation>图片过大：%1×%2，上限为 %3 MB（设置项 map/pictureLimitMB）</translation>
    </message>
    <message>
        <source>Choose a smaller picture in the map&apos;s properties, or raise the limit.</source>
        <translation>请在地图属性中选择较小的图片，或提高上限。</translation>
    </message>
</context>
<context>
    <name>MapPlacementMenu</name>
    <message>
        <source>Placed on several maps:</source>
        <translation>放置在多张地图上：</translation>
    </message>
</context>
<context>
    <name>MapSearchBox</name>
    <message>
        <source>Find camera or map (Ctrl+F)</source>
        <translation>查找摄像机或地图 (Ctrl+F)</translation>
    </message>
    <message>
        <source>Find camera or map</source>
        <translation>查找摄像机或地图</translation>
    </message>
    <message>
        <source>No camera or map matches &quot;%1&quot;.</source>
        <translation>没有与“%1”匹配的摄像机或地图。</translation>
    </message>
    <message>
        <source>%1 more found; type more to narrow the search.</source>
        <translation>另找到 %1 项；请输入更多文字以缩小范围。</translation>
    </message>
    <message>
        <source>GIS map</source>
        <translation>GIS 地图</translation>
    </message>
    <message>
        <source>Picture map</source>
        <translation>图片地图</translation>
    </message>
    <message>
        <source>%1, in alarm</source>
        <translation>%1，报警中</translation>
    </message>
    <message>
        <source>Longitude %1, latitude %2</source>
        <translation>经度 %1，纬度 %2</translation>
    </message>
</context>
<context>
    <name>MapSelectionTool</name>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
</context>
<context>
    <name>MqttConfig</name>
    <message>
        <source>The MQTT topic prefix &quot;%1&quot; cannot be used: it must not be empty nor hold + or #.</source>
        <translation>无法使用 MQTT 主题前缀“%1”：它不能为空，也不能包含 + 或 #。</translation>
    </message>
    <message>
        <source>The MQTT password file %1 cannot be read.</source>
        <translation>无法读取 MQTT 密码文件 %1。</translation>
    </message>
    <message>
        <source>The MQTT TLS file %1 cannot be read.</source>
        <translation>无法读取 MQTT TLS 文件 %1。</translation>
    </message>
    <message>
        <source>An MQTT client certificate needs its key, and a key its certificate.</source>
        <translation>MQTT 客户端证书需要其私钥，私钥也需要其证书。</translation>
    </message>
    <message>
        <source>The MQTT broker address is not of the form mqtt://host:port or mqtts://host:port.</source>
        <translation>MQTT 代理地址的格式应为 mqtt://主机:端口 或 mqtts://主机:端口。</translation>
    </message>
    <message>
        <source>The MQTT broker address must not hold a password: give it in the environment variable EMAP_MQTT_PASSWORD or in the password file.</source>
        <translation>MQTT 代理地址中不能包含密码：请通过环境变量 EMAP_MQTT_PASSWORD 或密码文件提供。</translation>
    </message>
</context>
<context>
    <name>MyGraphicsScene</name>
    <message>
        <source>Are you sure about deleting this hot region?</source>
        <translation>确定要删除此热区吗？</translation>
    </message>
</context>
<context>
    <name>NodeNavigationBar</name>
    <message>
        <source>%1&gt; </source>
        <comment>breadcrumb: a map above the one shown</comment>
        <translation>%1&gt; </translation>
    </message>
    <message>
        <source>%1&gt; </source>
        <comment>breadcrumb: the map shown, at the end</comment>
        <translation>%1&gt; </translation>
    </message>
</context>
<context>
    <name>PreviewVideoWnd</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Unknown channel %1</source>
        <translation>未知通道 %1</translation>
    </message>
    <message>
        <source>No video source</source>
        <translation>没有视频源</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>the source cannot be decoded</source>
        <translation>无法解码该视频源</translation>
    </message>
    <message>
        <source>The video stopped; reconnecting…</source>
        <translation>视频已中断，正在重新连接…</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>Cannot play the video: %1</source>
        <translation>无法播放视频：%1</translation>
    </message>
    <message>
        <source>Cannot play the video: %1
Retrying in %2 s…</source>
        <translation>无法播放视频：%1
%2 秒后重试…</translation>
    </message>
    <message>
        <source>No video arrived; reconnecting…</source>
        <translation>未收到视频，正在重新连接…</translation>
    </message>
    <message>
        <source>The video stalled; reconnecting…</source>
        <translation>视频已停滞，正在重新连接…</translation>
    </message>
</context>
<context>
    <name>PropertyBar</name>
    <message>
        <source>Property</source>
        <translation>属性</translation>
    </message>
</context>
<context>
    <name>SearchLineEdit</name>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
</context>
<context>
    <name>StreamHealthProbe</name>
    <message>
        <source>file not found</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件为空</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>文件无法读取</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>%1 秒内无应答</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>找不到主机</translation>
    </message>
    <message>
        <source>the server closed the connection without an answer</source>
        <translation>服务器未应答即关闭了连接</translation>
    </message>
    <message>
        <source>network unreachable</source>
        <translation>网络不可达</translation>
    </message>
    <message>
        <source>TLS handshake failed</source>
        <translation>TLS 握手失败</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>网络错误 %1</translation>
    </message>
    <message>
        <source>not an RTSP answer</source>
        <translation>不是 RTSP 应答</translation>
    </message>
    <message>
        <source>not an HTTP answer</source>
        <translation>不是 HTTP 应答</translation>
    </message>
    <message>
        <source>the answer is too long</source>
        <translation>应答过长</translation>
    </message>
    <message>
        <source>credentials refused (RTSP %1 %2)</source>
        <translation>凭据被拒绝（RTSP %1 %2）</translation>
    </message>
    <message>
        <source>credentials refused (HTTP %1 %2)</source>
        <translation>凭据被拒绝（HTTP %1 %2）</translation>
    </message>
    <message>
        <source>RTSP %1 %2</source>
        <translation>RTSP %1 %2</translation>
    </message>
    <message>
        <source>HTTP %1 %2</source>
        <translation>HTTP %1 %2</translation>
    </message>
</context>
<context>
    <name>ToggleBar</name>
    <message>
        <source>Show or hide the list</source>
        <translation>显示或隐藏列表</translation>
    </message>
    <message>
        <source>Show or hide the menu</source>
        <translation>显示或隐藏菜单</translation>
    </message>
</context>
<context>
    <name>VideoTreeModel</name>
    <message>
        <source>(No group)</source>
        <translation>（无分组）</translation>
    </message>
    <message>
        <source>(No device)</source>
        <translation>（无设备）</translation>
    </message>
    <message>
        <source>%1 (offline: no stream address)</source>
        <translation>%1（离线：无码流地址）</translation>
    </message>
</context>
<context>
    <name>WebEngineSandbox</name>
    <message>
        <source>The client runs as root, and the web engine that shows the GIS maps cannot run its sandbox as root.

Start the client as a normal user, or with ./scripts/run (which turns the sandbox off for root), or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it as root without the sandbox.</source>
        <translation>客户端正以 root 身份运行，而显示 GIS 地图的网页引擎无法以 root 身份运行其沙箱。

请以普通用户身份启动客户端，或使用 ./scripts/run 启动（它会为 root 关闭沙箱），或设置 QTWEBENGINE_DISABLE_SANDBOX=1 以在不使用沙箱的情况下以 root 身份运行。</translation>
    </message>
</context>
<context>
    <name>ZnDialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>ZnElectronicMapPage</name>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Don&apos;t save</source>
        <translation>不保存</translation>
    </message>
    <message>
        <source>Map have been changed,do you want to save?</source>
        <translation>地图已被修改，是否保存？</translation>
    </message>
    <message>
        <source>Are you sure about deleting this whole map?</source>
        <translation>确定要删除整张地图吗？</translation>
    </message>
    <message>
        <source>Electronic Map</source>
        <translation>电子地图</translation>
    </message>
    <message>
        <source>Save to database successfully.</source>
        <translation>已成功保存到数据库。</translation>
    </message>
    <message>
        <source>Save to database failed!</source>
        <translation>保存到数据库失败！</translation>
    </message>
    <message>
        <source>Are you sure you want to give up saving?</source>
        <translation>确定要放弃保存吗？</translation>
    </message>
    <message>
        <source>The maps were changed on another workstation. Your edits cannot be saved over those changes; choose &quot;Don&apos;t save&quot; to load the current maps.</source>
        <translation>地图已被另一台工作站修改。您的编辑不能覆盖这些修改；请选择“不保存”以载入当前地图。</translation>
    </message>
    <message>
        <source>The camera is not placed on any map.</source>
        <translation>该摄像机未放置在任何地图上。</translation>
    </message>
    <message>
        <source>Also placed on: %1</source>
        <translation>也放置在：%1</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
</context>
<context>
    <name>ZnVideoTreeView</name>
    <message>
        <source>Channels could not be loaded: %1</source>
        <translation>无法加载通道：%1</translation>
    </message>
</context>
</TS>
