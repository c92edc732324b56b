<tileset name="t" tilewidth="16" tileheight="16" columns="2"><image source="t.png" width="32" height="32"/></tileset>
