function blocks = readme_blocks(readme, title)
%README_BLOCKS  The blocks fenced as octave in the README, in order: a struct
%   array of 'start' (the line of the opening fence), 'sections' (the titles
%   of the headings the block lies under, outermost first) and 'lines'.
%   README_BLOCKS(README, TITLE): only the blocks of the section TITLE (a
%   heading of any level) and its subsections, one cell of lines per block.
lines = regexp(fileread(readme), "\n", 'split');
blocks = struct('start', {}, 'sections', {}, 'lines', {});
titles = {};      % the headings in force, outermost first
levels = [];      % and their levels
in_block = false;
for k = 1:numel(lines)
    line = lines{k};
    if in_block
        if strncmp(line, '```', 3)
            in_block = false;
        else
            blocks(end).lines{end + 1} = line;
        end
        continue
    end
    heading = regexp(line, '^(#+) +(.*?) *$', 'tokens', 'once');
    if ~isempty(heading)
        outer = levels < numel(heading{1});
        titles = [titles(outer), heading(2)];
        levels = [levels(outer), numel(heading{1})];
    elseif ~isempty(regexp(line, '^```octave *$', 'once'))
        in_block = true;
        blocks(end + 1) = struct('start', k, 'sections', {titles}, 'lines', {{}}); %#ok<AGROW>
    end
end
if nargin > 1
    inside = arrayfun(@(b) any(strcmp(b.sections, title)), blocks);
    blocks = {blocks(inside).lines};
end
end
